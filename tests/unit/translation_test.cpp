// Languages as the Language setting picks them, and texts and dates printed
// through the shipped catalogs.
#include <gtest/gtest.h>

#include <string>

#include "support/time_format.h"
#include "text/common_texts.h"
#include "text/translation.h"

namespace vellumo {
namespace {

// Settings are matched in any case; a region after "-" or "_" keeps the base language, zh with
// Hans or CN goes to zh-Hans, while zh-TW, zh-Hant, three-letter codes, names, lone dashes and
// unknown codes all end at English.
TEST(LanguageFromSetting, TakesCodesAliasesAndRegionsInAnyCase) {
  struct Case {
    const char* setting;
    const char* code;
  };
  const Case cases[] = {
      {"de", "de"},       {"DE", "de"},           {"fr", "fr"},          {"es", "es"},
      {"ru", "ru"},       {"ja", "ja"},           {"ar", "ar"},          {"en", "en"},
      {"zh-Hans", "zh-Hans"}, {"zh_hans", "zh-Hans"}, {"zh", "zh-Hans"}, {"ZH-cn", "zh-Hans"},
      {"zh_CN", "zh-Hans"},   {"zh-Hans-CN", "zh-Hans"}, {"de-AT", "de"}, {"fr_CA", "fr"},
      {"es-419", "es"},   {"en-GB", "en"},
      // Traditional Chinese is no catalog's: English, not Simplified.
      {"zh-TW", "en"},    {"zh-Hant", "en"},
      {"", "en"},         {"xx", "en"},           {"-", "en"},           {"deu", "en"},
      {"Deutsch", "en"},  {"d", "en"},            {"-de", "en"},
  };
  // Streaming the setting makes a failing case name itself among the many checked in one loop.
  for (const Case& c : cases) EXPECT_EQ(LanguageFromSetting(c.setting).row->code, c.code) << c.setting;
  // The default value is English, with no catalog.
  EXPECT_EQ(Language().row->code, "en");
  // Arabic is the case checked for the right-to-left direction held on its row.
  EXPECT_EQ(LanguageFromSetting("ar").row->direction, "rtl");
}

TEST(Translation, TextsPrintInTheLanguageAndFallBackToEnglish) {
  const Language german = LanguageFromSetting("de");
  const Language spanish = LanguageFromSetting("es");
  EXPECT_EQ(Tr(german, kThanksForSigning), "Danke, dass Sie sich ins Gästebuch eingetragen haben");
  EXPECT_EQ(Tr(LanguageFromSetting("ar"), kGuestbookOffline), "دفتر الزوار غير متاح مؤقتًا");
  EXPECT_EQ(Tr(Language(), kThanksForSigning), "Thank you for signing the guestbook");
  // A text missing from every catalog comes back as given, so German falls back to the English
  // words.
  EXPECT_EQ(Tr(german, "A text no catalog holds"), "A text no catalog holds");
  // The same English words, told apart by their context.
  EXPECT_EQ(TrC(spanish, "month", "May"), "mayo");
  // TrC looks up by context and word together: Spanish "May" is "mayo" as a month and "may." as a
  // short month.
  EXPECT_EQ(TrC(spanish, "short month", "May"), "may.");
  // Without a context, or under a context no catalog holds, "May" stays English rather than
  // borrowing a month's entry.
  EXPECT_EQ(Tr(spanish, "May"), "May");
  EXPECT_EQ(TrC(spanish, "weekday", "May"), "May");
}

TEST(Translation, CountsTakeTheFormOfTheirLanguage) {
  struct Case {
    const char* language;
    long long count;
    const char* want;
  };
  // Russian takes its form from the last digits: 1 and 21 the "one" form, 3 and 24 the "few" form,
  // 0, 5, 11, 12 and 111 the "many" form; Arabic words 0, 1 and 2 without a digit, uses the plural
  // for 3 to 10 and for 103 (103 mod 100 is 3), and the singular for 11 to 100; French counts 0 as
  // one.
  const Case cases[] = {
      {"en", 0, "0 entries"},   {"en", 1, "1 entry"},     {"en", 2, "2 entries"},
      {"en", -1, "-1 entries"},   {"de", 1, "1 Eintrag"},   {"de", 0, "0 Einträge"},
      {"ru", -1, "-1 записей"}, {"ar", -2, "-2 مشاركة"}, {"es", 21, "21 entradas"},
      {"fr", 0, "0 entrée"},    {"fr", 1, "1 entrée"},    {"fr", 2, "2 entrées"},
      {"ru", 1, "1 запись"},    {"ru", 21, "21 запись"},  {"ru", 3, "3 записи"},
      {"ru", 24, "24 записи"},  {"ru", 5, "5 записей"},   {"ru", 11, "11 записей"},
      {"ru", 12, "12 записей"}, {"ru", 111, "111 записей"}, {"ru", 0, "0 записей"},
      {"zh", 1, "1 条留言"},     {"ja", 7, "7 件の書き込み"},
      {"ar", 0, "لا مشاركات"}, {"ar", 1, "مشاركة واحدة"}, {"ar", 2, "مشاركتان"},
      {"ar", 3, "3 مشاركات"},  {"ar", 10, "10 مشاركات"}, {"ar", 11, "11 مشاركة"},
      {"ar", 99, "99 مشاركة"}, {"ar", 100, "100 مشاركة"}, {"ar", 103, "103 مشاركات"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountIn(LanguageFromSetting(c.language), kEntryCount, c.count), c.want)
        << c.language << " " << c.count;
  }
}

// The clock is fixed at 14:03:09 so only the date varies; Russian kTimePattern prints 14:03 from
// it.
TimeValue At(int year, int month, int day) { return MakeTimeValue(year, month, day, 14, 3, 9); }

TEST(DatesInLanguages, EachLanguageWordsTheDatePatterns) {
  struct Case {
    const char* language;
    std::string_view pattern;
    TimeValue time;
    const char* want;
  };
  // Ordinals follow the language: English 14th and 1st, French 1er on the first only, so the 2nd
  // prints bare.
  const Case cases[] = {
      {"en", kLongDatePattern, At(2026, 12, 14), "Monday 14th December 2026"},
      {"de", kLongDatePattern, At(2026, 12, 14), "Montag, 14. Dezember 2026"},
      {"fr", kLongDatePattern, At(2026, 12, 14), "lundi 14 décembre 2026"},
      {"es", kLongDatePattern, At(2026, 12, 14), "lunes, 14 de diciembre de 2026"},
      {"ru", kLongDatePattern, At(2026, 12, 14), "понедельник, 14 декабря 2026 г."},
      {"zh", kLongDatePattern, At(2026, 12, 14), "2026年12月14日星期一"},
      {"ja", kLongDatePattern, At(2026, 12, 14), "2026年12月14日(月)"},
      {"ar", kLongDatePattern, At(2026, 12, 14), "الاثنين، 14 ديسمبر 2026"},
      {"en", kLongDatePattern, At(2026, 12, 1), "Tuesday 1st December 2026"},
      {"fr", kLongDatePattern, At(2026, 12, 1), "mardi 1er décembre 2026"},
      {"fr", kLongDatePattern, At(2026, 12, 2), "mercredi 2 décembre 2026"},
      {"de", kLongDatePattern, At(2026, 3, 1), "Sonntag, 1. März 2026"},
      {"en", kShortDatePattern, At(2026, 3, 1), "01/03/2026"},
      {"de", kShortDatePattern, At(2026, 3, 1), "01.03.2026"},
      {"ja", kShortDatePattern, At(2026, 3, 1), "2026/03/01"},
      {"ar", kShortDatePattern, At(2026, 3, 1), "01/03/2026"},
      {"ru", kTimePattern, At(2026, 3, 1), "14:03"},
      // A pattern the catalogs lack prints as given, with the language's names.
      {"de", "D j M", At(2026, 3, 1), "So. 1 März"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatTimeIn(LanguageFromSetting(c.language), c.pattern, c.time), c.want)
        << c.language << " " << c.pattern;
  }
}

// The first of each month in 2026 gives twelve weekdays, checking every day and month name once.
TEST(DatesInLanguages, EveryDayAndMonthHasItsName) {
  const Language russian = LanguageFromSetting("ru");
  // Months print in the genitive, and May's short form is the same word as its full one.
  const char* const want[12] = {
      "четверг чт января янв.",         "воскресенье вс февраля февр.", "воскресенье вс марта мар.",
      "среда ср апреля апр.",           "пятница пт мая мая",           "понедельник пн июня июн.",
      "среда ср июля июл.",             "суббота сб августа авг.",      "вторник вт сентября сент.",
      "четверг чт октября окт.",        "воскресенье вс ноября нояб.",  "вторник вт декабря дек.",
  };
  for (int month = 1; month <= 12; ++month) {
    EXPECT_EQ(FormatTime("l D F M", At(2026, month, 1), russian), want[month - 1]) << month;
  }
}

// English through a Language is FormatTime as it always was, and S goes
// away in a language without ordinals rather than staying as a letter.
TEST(DatesInLanguages, EnglishIsUnchangedAndOrdinalsFollowTheLanguage) {
  // A backslash prints the next letter as itself, so \l\S gives "lS" while jS still gives "1st".
  struct Case {
    const char* language;
    const char* format;
    const char* want;
  };
  const Case cases[] = {
      {"en", "D, d M Y H:i:s", "Tue, 01 Dec 2026 14:03:09"},
      {"en", "l jS F", "Tuesday 1st December"},
      {"en", "\\l\\S jS", "lS 1st"},
      {"de", "jS", "1"},
      {"de", "\\jS\\S", "jS"},
      {"ja", "S", ""},
      {"fr", "jS jS", "1er 1er"},
  };
  // FormatTime takes the format first and the language last, unlike FormatTimeIn, which takes the
  // language first.
  for (const Case& c : cases) {
    EXPECT_EQ(FormatTime(c.format, At(2026, 12, 1), LanguageFromSetting(c.language)), c.want)
        << c.language << " " << c.format;
  }
}

}  // namespace
}  // namespace vellumo
