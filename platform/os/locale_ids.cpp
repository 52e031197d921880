/*
 * Translates between locale names and Windows locale numbers and finds the code pages for a
 * number, all from one constant table. A name is split into language and region, aliases are
 * replaced, and the table is scanned in order; a number is cut to its low 16 bits and looked up
 * through FindEntry. The tables are never modified, so calls need no particular order and no
 * locking.
 */
#include "platform/os/locale_ids.h"

#include <cctype>

namespace os {

namespace {

struct TLocaleEntry {
  // LocaleNameFromLcid returns this text unchanged, and LcidFromLocaleName splits it at the first
  // underscore. In "es_ES@collation=traditional" the part after the underscore includes the
  // suffix, which no parsed region can equal, so that row is reached by number only.
  const char* FName;  // language_REGION; the first entry of a language is its default
  // Must fit in 16 bits, since the lookups by number mask off everything above, and must be
  // unique, since the first match wins.
  std::uint32_t FLcid;
  std::uint32_t FAnsiCodePage;
  std::uint32_t FOemCodePage;
};

// Windows locale numbers with the ANSI/OEM code pages Windows pairs with them.
constexpr TLocaleEntry kLocales[] = {
    {"af_ZA", 0x0436, 1252, 850},  {"ar_SA", 0x0401, 1256, 720},  {"ar_IQ", 0x0801, 1256, 720},
    {"ar_EG", 0x0C01, 1256, 720},  {"ar_LY", 0x1001, 1256, 720},  {"ar_DZ", 0x1401, 1256, 720},
    {"ar_MA", 0x1801, 1256, 720},  {"ar_TN", 0x1C01, 1256, 720},  {"ar_OM", 0x2001, 1256, 720},
    {"ar_YE", 0x2401, 1256, 720},  {"ar_SY", 0x2801, 1256, 720},  {"ar_JO", 0x2C01, 1256, 720},
    {"ar_LB", 0x3001, 1256, 720},  {"ar_KW", 0x3401, 1256, 720},  {"ar_AE", 0x3801, 1256, 720},
    {"ar_BH", 0x3C01, 1256, 720},  {"ar_QA", 0x4001, 1256, 720},  {"be_BY", 0x0423, 1251, 866},
    {"bg_BG", 0x0402, 1251, 866},  {"ca_ES", 0x0403, 1252, 850},  {"cs_CZ", 0x0405, 1250, 852},
    {"cy_GB", 0x0452, 1252, 850},  {"da_DK", 0x0406, 1252, 850},  {"de_DE", 0x0407, 1252, 850},
    {"de_CH", 0x0807, 1252, 850},  {"de_AT", 0x0C07, 1252, 850},  {"de_LU", 0x1007, 1252, 850},
    {"de_LI", 0x1407, 1252, 850},  {"el_GR", 0x0408, 1253, 737},  {"en_US", 0x0409, 1252, 437},
    {"en_GB", 0x0809, 1252, 850},  {"en_AU", 0x0C09, 1252, 850},  {"en_CA", 0x1009, 1252, 850},
    {"en_NZ", 0x1409, 1252, 850},  {"en_IE", 0x1809, 1252, 850},  {"en_ZA", 0x1C09, 1252, 437},
    {"en_JM", 0x2009, 1252, 850},  {"en_BZ", 0x2809, 1252, 850},  {"en_TT", 0x2C09, 1252, 850},
    {"en_ZW", 0x3009, 1252, 437},  {"en_PH", 0x3409, 1252, 437},  {"en_IN", 0x4009, 1252, 437},
    {"en_MY", 0x4409, 1252, 437},  {"en_SG", 0x4809, 1252, 437},  {"es_ES", 0x0C0A, 1252, 850},
    {"es_ES@collation=traditional", 0x040A, 1252, 850},
    {"es_MX", 0x080A, 1252, 850},  {"es_GT", 0x100A, 1252, 850},  {"es_CR", 0x140A, 1252, 850},
    {"es_PA", 0x180A, 1252, 850},  {"es_DO", 0x1C0A, 1252, 850},  {"es_VE", 0x200A, 1252, 850},
    {"es_CO", 0x240A, 1252, 850},  {"es_PE", 0x280A, 1252, 850},  {"es_AR", 0x2C0A, 1252, 850},
    {"es_EC", 0x300A, 1252, 850},  {"es_CL", 0x340A, 1252, 850},  {"es_UY", 0x380A, 1252, 850},
    {"es_PY", 0x3C0A, 1252, 850},  {"es_BO", 0x400A, 1252, 850},  {"es_SV", 0x440A, 1252, 850},
    {"es_HN", 0x480A, 1252, 850},  {"es_NI", 0x4C0A, 1252, 850},  {"es_PR", 0x500A, 1252, 850},
    {"es_US", 0x540A, 1252, 850},  {"et_EE", 0x0425, 1257, 775},  {"eu_ES", 0x042D, 1252, 850},
    {"fa_IR", 0x0429, 1256, 720},  {"fi_FI", 0x040B, 1252, 850},  {"fo_FO", 0x0438, 1252, 850},
    {"fr_FR", 0x040C, 1252, 850},  {"fr_BE", 0x080C, 1252, 850},  {"fr_CA", 0x0C0C, 1252, 863},
    {"fr_CH", 0x100C, 1252, 850},  {"fr_LU", 0x140C, 1252, 850},  {"fr_MC", 0x180C, 1252, 850},
    {"ga_IE", 0x083C, 1252, 850},  {"gl_ES", 0x0456, 1252, 850},  {"he_IL", 0x040D, 1255, 862},
    {"hr_HR", 0x041A, 1250, 852},  {"hr_BA", 0x101A, 1250, 852},  {"hu_HU", 0x040E, 1250, 852},
    {"id_ID", 0x0421, 1252, 850},  {"is_IS", 0x040F, 1252, 850},  {"it_IT", 0x0410, 1252, 850},
    {"it_CH", 0x0810, 1252, 850},  {"ja_JP", 0x0411, 932, 932},   {"kk_KZ", 0x043F, 1251, 866},
    {"ko_KR", 0x0412, 949, 949},   {"lt_LT", 0x0427, 1257, 775},  {"lv_LV", 0x0426, 1257, 775},
    {"mk_MK", 0x042F, 1251, 866},  {"ms_MY", 0x043E, 1252, 850},  {"ms_BN", 0x083E, 1252, 850},
    {"nb_NO", 0x0414, 1252, 850},  {"nn_NO", 0x0814, 1252, 850},  {"nl_NL", 0x0413, 1252, 850},
    {"nl_BE", 0x0813, 1252, 850},  {"pl_PL", 0x0415, 1250, 852},  {"pt_BR", 0x0416, 1252, 850},
    {"pt_PT", 0x0816, 1252, 850},  {"ro_RO", 0x0418, 1250, 852},  {"ru_RU", 0x0419, 1251, 866},
    {"sk_SK", 0x041B, 1250, 852},  {"sl_SI", 0x0424, 1250, 852},  {"sq_AL", 0x041C, 1250, 852},
    {"sr_RS", 0x281A, 1251, 855},  {"sv_SE", 0x041D, 1252, 850},  {"sv_FI", 0x081D, 1252, 850},
    {"sw_KE", 0x0441, 1252, 437},  {"th_TH", 0x041E, 874, 874},   {"tr_TR", 0x041F, 1254, 857},
    {"uk_UA", 0x0422, 1251, 866},  {"ur_PK", 0x0420, 1256, 720},  {"uz_UZ", 0x0443, 1254, 857},
    {"vi_VN", 0x042A, 1258, 1258}, {"zh_CN", 0x0804, 936, 936},   {"zh_TW", 0x0404, 950, 950},
    {"zh_HK", 0x0C04, 950, 950},   {"zh_SG", 0x1004, 936, 936},   {"zh_MO", 0x1404, 950, 950},
};

// Aliases POSIX systems use for languages Windows numbers under another code.
struct TLanguageAlias {
  // Both codes are lower case because they are compared after the name's language was lowered; FTo
  // has to be a language present in kLocales, or the alias leads to 0.
  const char* FFrom;
  const char* FTo;
};
constexpr TLanguageAlias kLanguageAliases[] = {{"no", "nb"}, {"iw", "he"}, {"in", "id"}};

// Linear scan for an exact number, so callers mask the sort bits first. The pointer refers to the
// constant table and stays valid for the whole run; null means no such row.
const TLocaleEntry* FindEntry(std::uint32_t lcid) {
  for (const auto& entry : kLocales) {
    if (entry.FLcid == lcid) return &entry;
  }
  return nullptr;
}

}  // namespace

// An exact language and region wins, otherwise the language's first row: "de-AT" gives 0x0C07,
// while "fr" gives 0x040C and "de_XX" gives 0x0407. Only an unknown or malformed language gives 0.
std::uint32_t LcidFromLocaleName(std::string_view name) {
  // "de_DE.UTF-8@euro", "de-AT", "fr": language, then an optional region.
  const std::size_t end = name.find_first_of(".@");
  // Codeset and modifier go first, so that a separator inside them is not taken for the start of a
  // region.
  if (end != std::string_view::npos) name = name.substr(0, end);
  std::string language, region;
  std::size_t i = 0;
  // The cast to unsigned char is needed because the cctype functions are undefined for negative
  // char values.
  while (i < name.size() && std::isalpha(static_cast<unsigned char>(name[i])))
    language += static_cast<char>(std::tolower(static_cast<unsigned char>(name[i++])));
  if (i < name.size() && (name[i] == '_' || name[i] == '-')) {
    ++i;
    // Skip a script subtag such as "Latn" in "sr-Latn-RS".
    std::size_t partEnd = name.find_first_of("_-", i);
    // In "sr-Latn-RS" i is 3 and partEnd is 7, a part of four characters, so i moves to 8 and the
    // region becomes "RS". In "sr-Latn" no separator follows; "LATN" is then read as the region,
    // matches no row, and the language default applies.
    if (partEnd != std::string_view::npos && partEnd - i == 4) i = partEnd + 1;
    while (i < name.size() && std::isalnum(static_cast<unsigned char>(name[i])))
      region += static_cast<char>(std::toupper(static_cast<unsigned char>(name[i++])));
  }
  // Turns away an empty name, "C" and "POSIX" before the table is searched.
  if (language.size() < 2 || language.size() > 3) return 0;
  for (const auto& alias : kLanguageAliases) {
    // "no_NO" continues as "nb" with region "NO" and finds 0x0414.
    if (language == alias.FFrom) language = alias.FTo;
  }
  const TLocaleEntry* languageDefault = nullptr;
  for (const auto& entry : kLocales) {
    const std::string_view entryName(entry.FName);
    if (entryName.substr(0, entryName.find('_')) != language) continue;
    // Remembered but not returned yet, since a later row may match the region as well. An empty
    // region matches no row and so ends up here.
    if (languageDefault == nullptr) languageDefault = &entry;
    if (entryName.substr(entryName.find('_') + 1) == region) return entry.FLcid;
  }
  return languageDefault != nullptr ? languageDefault->FLcid : 0;
}

// For example 0x00010407 is masked to 0x0407 and gives "de_DE".
std::string LocaleNameFromLcid(std::uint32_t lcid) {
  // Sort-order bits above the low 16 do not change the language.
  const TLocaleEntry* entry = FindEntry(lcid & 0xFFFF);
  return entry != nullptr ? std::string(entry->FName) : std::string();
}

// 0x0419 gives 1251, for instance. An unknown number cannot be told apart from one whose row
// really holds 1252.
std::uint32_t AnsiCodePageForLcid(std::uint32_t lcid) {
  const TLocaleEntry* entry = FindEntry(lcid & 0xFFFF);
  return entry != nullptr ? entry->FAnsiCodePage : 1252;
}

// Unlike the ANSI page, this can differ between regions of one language: en_US has 437 but en_GB
// 850, and fr_CA has 863 but fr_FR 850. The region must therefore be kept in the number passed in.
std::uint32_t OemCodePageForLcid(std::uint32_t lcid) {
  const TLocaleEntry* entry = FindEntry(lcid & 0xFFFF);
  return entry != nullptr ? entry->FOemCodePage : 437;
}

}  // namespace os
