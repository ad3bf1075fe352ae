// Application services: bundle resource lookup, the fixed decimal point, monitors, application defaults.
#include "engine/foundation/services/app_services.h"
#include "engine/foundation/services/application_defaults.h"
#include "engine/foundation/services/monitors.h"
#include "engine/foundation/tests/resources/fixture.h"

#include <gtest/gtest.h>

#include <locale>
#include <sstream>
#include <string>

using Ombrix::Tinvolo::ApplicationDefaults;

namespace {

// Only a pointer to the bytes is handed to FromUTF8, not the length, so names used in these tests
// should hold no embedded zero byte.
TKdStringUTF8 U8(std::string const& s) {
  TKdStringUTF8 t;
  t.FromUTF8(s.c_str());
  return t;
}

std::string Text(TKdStringUTF8 const& s) { return s.GetUTF8(); }

using fixture::ScopedEnv;

// The output string starts as a marker text so that a refused lookup can be told from one that
// wrote something. Successful lookups give the full path inside the bundle.
TEST(ResourceLookup, FilesFoldersAndTheRestOfAName) {
  // The override must end with the scope: MainBundleDefaultsToTheApplicationResources below
  // expects the application's own folder without setting up anything.
  fixture::ScopedBundle bundle(fixture::TestBundle());
  TKdStringUTF8 path = U8("unchanged");
  EXPECT_TRUE(getLocalizedResource(U8("ApplicationDefaults.xml"), path));
  EXPECT_EQ(Text(path), fixture::TestFile("ApplicationDefaults.xml"));

  // A folder of the bundle followed by a relative rest.
  EXPECT_TRUE(getLocalizedResource(U8("Brushes/Default/brush.xml"), path));
  EXPECT_EQ(Text(path), fixture::TestFile("Brushes/Default/brush.xml"));
  // The service object offers the same lookup as the free function, and a folder by itself counts
  // as a resource.
  EXPECT_TRUE(_AppServices()->getLocalizedResource(U8("Brushes"), path));
  EXPECT_EQ(Text(path), fixture::TestFile("Brushes"));

  // The successes above have overwritten the marker, so it is put back. A missing file, a missing
  // folder and an empty name must each return false and leave the output as it was.
  path = U8("unchanged");
  EXPECT_FALSE(getLocalizedResource(U8("NotThere.xml"), path));
  EXPECT_FALSE(getLocalizedResource(U8("NotThere/brush.xml"), path));
  EXPECT_FALSE(getLocalizedResource(U8(""), path));
  EXPECT_EQ(Text(path), "unchanged");
}

TEST(ResourceLookup, NamesThatWouldLeaveTheBundleAreRefused) {
  // Rooting the bundle one level down makes the escape real:
  // "Default/../../ApplicationDefaults.xml" and "../ApplicationDefaults.xml" name a file that
  // exists in the parent folder, so a lookup that merely tested for existence would find it.
  fixture::ScopedBundle bundle(fixture::TestBundle() + "/Brushes");
  const char* names[] = {
      "Default/../../ApplicationDefaults.xml",
      "Default/..",
      "../ApplicationDefaults.xml",
      "..",
      ".",
      "/etc/passwd",
      "Default//etc/passwd",
      "Default/x/../../..",
  };
  // A new marker is made on each pass, and both lookups share it, so a write by either one shows
  // up at the last check. "Default/.." is refused too, although it resolves to the bundle folder
  // itself.
  for (const char* name : names) {
    TKdStringUTF8 path = U8("unchanged");
    EXPECT_FALSE(getLocalizedResource(U8(name), path)) << name;
    EXPECT_FALSE(getNonLocalizedResource(U8(name), path)) << name;
    EXPECT_EQ(Text(path), "unchanged") << name;
  }
  // Dots inside names are harmless.
  TKdStringUTF8 path;
  // Here ".." begins a longer file name. The refusal therefore has to compare whole path
  // components; searching the text for two dots would reject this valid name.
  EXPECT_TRUE(getLocalizedResource(U8("Default/..brush.xml"), path));
  EXPECT_EQ(Text(path), fixture::TestBundle() + "/Brushes/Default/..brush.xml");
}

TEST(ResourceLookup, LocalizedCopiesAndThePreferredLocalization) {
  fixture::ScopedBundle bundle(fixture::TestBundle());
  // LANGUAGE is a colon-separated list in order of preference. Its first entry, fr_FR, is matched
  // by the folder fr.lproj through its language part, so the result is "fr" and not "fr_FR".
  ScopedEnv language("LANGUAGE", "fr_FR:de");
  TKdStringUTF8 loc;
  EXPECT_TRUE(getPreferredLocalization(KdGetMainBundle(), loc));
  EXPECT_EQ(Text(loc), "fr");

  TKdStringUTF8 path;
  EXPECT_TRUE(getLocalizedResource(U8("Localized.xml"), path));
  EXPECT_EQ(Text(path), fixture::TestFile("fr.lproj/Localized.xml"));
  // A localized copy is not a non-localized resource.
  path = U8("");
  EXPECT_FALSE(getNonLocalizedResource(U8("Localized.xml"), path));
  EXPECT_TRUE(getNonLocalizedResource(U8("ApplicationDefaults.xml"), path));
  EXPECT_EQ(Text(path), fixture::TestFile("ApplicationDefaults.xml"));

  // The only localization is chosen even when the user asks for another language.
  ScopedEnv other("LANGUAGE", "ja");
  // There is no ja folder in the bundle, so fr.lproj still serves the file; without this fallback
  // a user of an unsupported language would get no resource at all.
  EXPECT_TRUE(getLocalizedResource(U8("Localized.xml"), path));

  fixture::TempDir empty;
  // The temporary folder is declared before the override that points at it, so it is destroyed
  // after the override has gone.
  fixture::ScopedBundle no_localizations(empty.path());
  EXPECT_FALSE(getPreferredLocalization(KdGetMainBundle(), loc));
}

TEST(ResourceLookup, MainBundleDefaultsToTheApplicationResources) {
  EXPECT_EQ(KdGetMainBundle().path, fixture::AppResources());
  TKdStringUTF8 path;
  EXPECT_TRUE(getLocalizedResource(U8("TinvoloStrings.xml"), path));
  EXPECT_EQ(Text(path), fixture::AppResources() + "/TinvoloStrings.xml");
}

// A numeric punctuation with a comma, standing for a user locale that writes 1,5.
struct CommaPunct : std::numpunct<wchar_t> {
  wchar_t do_decimal_point() const override { return L','; }
};

TEST(FixedDecimalPoint, FormatsAndReadsWithAFullStopWhateverTheGlobalLocale) {
  // The locale takes ownership of the facet made with new, so there is no delete. Streams copy the
  // global locale when they are constructed, which is why it is changed before they are made.
  const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  std::wostringstream comma;
  // This is the control: it proves that the comma is really in force, so the full stop expected
  // below cannot come from an unchanged locale.
  comma << 1.5;
  EXPECT_EQ(comma.str(), L"1,5");

  std::wostringstream out;
  out.imbue(_AppServices()->getLocale(L'.'));
  out << 1.5;
  EXPECT_EQ(out.str(), L"1.5");

  std::wistringstream in(L"2.25");
  // With the inherited comma locale, extraction would stop at the full stop and give 2 instead of
  // 2.25.
  in.imbue(CLocaleHelper<wchar_t>::getLocale(L'.'));
  double v = 0;
  in >> v;
  EXPECT_EQ(v, 2.25);
  // The global locale belongs to the whole process, so it is put back for the tests that follow.
  // The checks above are EXPECTs, which do not return early and skip this.
  std::locale::global(saved);
}

TEST(Monitors, OneScreenOf1024By768AndResolutionsFromWidths) {
  Monitors* m = Monitors::instance();
  // The monitor list is a shared instance, so it is rebuilt first to drop whatever an earlier user
  // wrote into it.
  m->recalculate();
  Rect& main = _AppServices()->getMainMonitorRect(false);
  EXPECT_EQ(main.left, 0);
  EXPECT_EQ(main.top, 0);
  EXPECT_EQ(main.right, 1024);
  EXPECT_EQ(main.bottom, 768);
  Rect& stored = m->getMain(true);
  EXPECT_EQ(stored.right, 1024);
  EXPECT_EQ(stored.bottom, 768);
  EXPECT_FLOAT_EQ(_AppServices()->getDPI(0), 96.0f);
  EXPECT_NEAR(_AppServices()->getBaseUnit(), 12.8f, 1e-5f);
  float h = -1;
  float v = -1;
  // A false return leaves the output alone, as the -1 in h shows.
  EXPECT_FALSE(m->queryDPI(&h, &v));
  EXPECT_EQ(h, -1);

  struct Case {
    SInt16 left, right;
    float dpi;
  };
  // The resolution follows from the width, with steps at 1024 and 1680: 1023 gives 72, 1024 to
  // 1679 gives 96, and 1680 gives 120. The fifth case has its left edge at 100, so its width is
  // 1780 - 100 = 1680.
  const Case cases[] = {{0, 1024, 96.0f}, {0, 1023, 72.0f}, {0, 1680, 120.0f}, {0, 1679, 96.0f}, {100, 1780, 120.0f},
                        {0, 0, 72.0f}};
  for (Case const& c : cases) {
    // getRect returns a reference to the stored record, so writing through it changes what getDPI
    // and estimateDPI see for monitor 5.
    SetRect(&m->getRect(5).rect, c.left, 0, c.right, 600);
    EXPECT_FLOAT_EQ(m->getDPI(5), c.dpi) << c.right - c.left;
    float estimate = 0;
    // The estimate is written even though the call returns false, so the return value must not be
    // read as "no result".
    EXPECT_FALSE(m->estimateDPI(5, &estimate));
    EXPECT_FLOAT_EQ(estimate, c.dpi);
  }
  // A monitor nobody recorded is empty.
  EXPECT_FLOAT_EQ(m->getDPI(77), 72.0f);
  m->recalculate();
  EXPECT_EQ(m->getRect(5).rect.right, 0);

  Ombrix::Tinvolo::Utility::Rect r{1, 2, 3, 4};
  _AppServices()->adjustRectForScrollBars(r);
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.bottom, 4);
  _AppServices()->addLogLine(L"nothing visible");
}

TEST(AppServices, ProductNamesAndPascalStrings) {
  auto* s = _AppServices();
  EXPECT_EQ(s, _AppServices());
  EXPECT_EQ(s->getShortProductName(), L"Lumavista");
  EXPECT_EQ(s->getSimpleProductName(), L"Lumavista Show");
  EXPECT_EQ(s->getFullProductName(), L"Lumavista Show 0.1");
  EXPECT_EQ(s->getCopyrightYear(), L"2026");
  // The first byte is the length, 4, and there is no terminator. The byte 0xE9 becomes U+00E9, as
  // in Latin-1. A null pointer gives an empty string.
  const unsigned char pascal[] = {4, 'c', 'a', 'f', 0xE9};
  EXPECT_EQ(p2wstring(pascal), L"caf\u00e9");
  EXPECT_EQ(p2wstring(nullptr), L"");
}

TEST(ApplicationDefaults, LaterValueWinsAndTypedReads) {
  fixture::ScopedBundle bundle(fixture::TestBundle());
  // The constructor reads from the current main bundle, so the override has to be in place before
  // this object is made.
  ApplicationDefaults d;  // loads the test bundle's file
  EXPECT_EQ(d.ValueForKey_Internal<float>("max-brush-radius", 0.0f), 120.0f);
  EXPECT_EQ(d.ValueForKey_Internal<float>("size", 0.0f), 12.5f);
  EXPECT_EQ(d.ValueForKey_Internal<std::string>("size", ""), "12.5");
  EXPECT_EQ(d.ValueForKey_Internal<std::string>("words", ""), "first");
  // The type is chosen at the read: the same key gives 120.0f as a float above and 120 as an int
  // here.
  EXPECT_EQ(d.ValueForKey_Internal<int>("max-brush-radius", 0), 120);
  // A value that does not start with a number gives the fallback, as does an empty one.
  EXPECT_EQ(d.ValueForKey_Internal<float>("not-a-number", 3.5f), 3.5f);
  EXPECT_EQ(d.ValueForKey_Internal<float>("empty", 4.5f), 4.5f);
  EXPECT_EQ(d.ValueForKey_Internal<std::string>("empty", "fallback"), "fallback");
  // Only the root's own "default" children count.
  EXPECT_EQ(d.ValueForKey_Internal<float>("nested", -1.0f), -1.0f);
  EXPECT_EQ(d.ValueForKey_Internal<float>("absent", 9.0f), 9.0f);
}

TEST(ApplicationDefaults, NoFileGivesEveryFallback) {
  fixture::TempDir empty;
  // With no defaults file in the bundle, construction still succeeds and lookups return the
  // caller's fallback.
  fixture::ScopedBundle bundle(empty.path());
  ApplicationDefaults d;
  EXPECT_EQ(d.ValueForKey_Internal<float>("max-brush-radius", 0.0f), 0.0f);
  EXPECT_EQ(d.ValueForKey_Internal<std::string>("max-brush-radius", ""), "");
  EXPECT_FALSE(d.LoadMap(U8(empty.path() + "/ApplicationDefaults.xml")));
  EXPECT_FALSE(d.LoadMap(U8(fixture::TestFile("TinvoloStrings.xml"))));  // not well-formed
  // The two failed loads leave the object usable: a later good file fills it, and the key that
  // gave its fallback above now gives 120.
  EXPECT_TRUE(d.LoadMap(U8(fixture::TestFile("ApplicationDefaults.xml"))));
  EXPECT_EQ(d.ValueForKey_Internal<float>("max-brush-radius", 0.0f), 120.0f);
}

TEST(ApplicationDefaults, NumbersReadWithAFullStopUnderAnyGlobalLocale) {
  // The defaults are read from narrow text, so this facet is for char, unlike the wide CommaPunct
  // above.
  struct CharComma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  fixture::ScopedBundle bundle(fixture::TestBundle());
  ApplicationDefaults d;
  // The file is loaded before the locale changes, so the test covers the conversion done at the
  // read. Parsing "12.5" under the comma locale would stop at the full stop and give 12.
  const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CharComma));
  EXPECT_EQ(d.ValueForKey_Internal<float>("size", 0.0f), 12.5f);
  std::locale::global(saved);
}

}  // namespace
