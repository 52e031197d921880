#pragma once

#include <QString>

#include <exception>

// An error as the program tells the user: German, naming the field or file it is about. The
// database's errors are worded by their kind (their own texts stay English for the tools);
// an error already worded for the user is shown as it stands.
QString UserErrorText(const std::exception& error);
