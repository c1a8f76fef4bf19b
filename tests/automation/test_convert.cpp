// Variant conversion rules, texts, dates and identifiers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <locale.h>
#include "platform/automation/date.h"
#include "platform/automation/guid.h"
#include "platform/automation/variant.h"

using namespace qs::automation;

// The C library leaks its search-path list in each newlocale while LOCPATH is set (the generated locale
// of UserLocaleFormats); nothing of ours is hidden by this.
extern "C" const char *__lsan_default_suppressions() { return "leak:argz_add_sep\n"; }

namespace {

// Date texts depend on the user's locale; these tests run in the C locale unless they say otherwise.
class CLocale : public ::testing::Test {
  protected:
    // Passing 1 as the third argument to setenv overwrites any LC_ALL inherited from the
    // environment or left by an earlier test. The date texts below therefore rely on formatting
    // reading LC_ALL at the moment it runs.
    void SetUp() override { setenv("LC_ALL", "C", 1); }
};

// One row of the conversion table. It holds a source variant, the requested type, and the HRESULT
// that VariantChangeType must return. Failing rows carry nullptr as text, because text is only
// compared after a success.
struct ConvertCase {
    const char *what;
    Variant from;
    VARTYPE to;
    HRESULT hr;
    const char *text;  // the result converted to text, when the conversion succeeds
};

// These helpers pick the int and double constructors by name, so a row states its source type
// instead of depending on the type of the literal.
Variant I4(int v) { return Variant(v); }
Variant R8(double v) { return Variant(v); }

TEST_F(CLocale, ConversionTable)
{
    // This value must outlive the table, because the by-reference variant below stores only its
    // address and the conversion reads 77 through it.
    LONG referenced = 77;
    Variant byRef;
    // The type and pointer are set by hand. The table row then moves the raw VARIANT out with
    // Detach and wraps it again with Attach.
    byRef.vt = VT_BYREF | VT_I4;
    byRef.plVal = &referenced;
    // Halves round to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. A D exponent reads like E,
    // so 25D-1 is 2.5. Doubles print with at most fifteen significant digits, so
    // 123456789012345678 becomes 1.23456789012346E+17. Empty gives 0, empty text or False, while
    // Null and the missing marker fail. The day count is 45000, and its .5 is noon.
    ConvertCase cases[] = {
        {"decimal text to long", Variant("42"), VT_I4, S_OK, "42"},
        {"blanks and sign", Variant(" -17 "), VT_I2, S_OK, "-17"},
        {"half rounds to even (down)", Variant("2.5"), VT_I4, S_OK, "2"},
        {"half rounds to even (up)", Variant("3.5"), VT_I4, S_OK, "4"},
        {"exponent", Variant("1e3"), VT_I4, S_OK, "1000"},
        {"D exponent", Variant("25D-1"), VT_R8, S_OK, "2.5"},
        {"word is no number", Variant("abc"), VT_I4, DISP_E_TYPEMISMATCH, nullptr},
        {"empty text is no number", Variant(""), VT_I4, DISP_E_TYPEMISMATCH, nullptr},
        {"trailing garbage", Variant("12abc"), VT_R8, DISP_E_TYPEMISMATCH, nullptr},
        {"grouping is not read", Variant("1,000"), VT_I4, DISP_E_TYPEMISMATCH, nullptr},
        {"lone sign", Variant("-"), VT_I4, DISP_E_TYPEMISMATCH, nullptr},
        {"no infinity words", Variant("inf"), VT_R8, DISP_E_TYPEMISMATCH, nullptr},
        {"short overflow", Variant("40000"), VT_I2, DISP_E_OVERFLOW, nullptr},
        {"byte overflow", Variant("256"), VT_UI1, DISP_E_OVERFLOW, nullptr},
        {"negative byte", Variant("-1"), VT_UI1, DISP_E_OVERFLOW, nullptr},
        {"long overflow", Variant("3000000000"), VT_I4, DISP_E_OVERFLOW, nullptr},
        {"double overflow", Variant("1e400"), VT_R8, DISP_E_OVERFLOW, nullptr},
        {"long to short overflow", I4(70000), VT_I2, DISP_E_OVERFLOW, nullptr},
        {"double to single overflow", R8(1e39), VT_R4, DISP_E_OVERFLOW, nullptr},
        {"double to long rounds", R8(-2.5), VT_I4, S_OK, "-2"},
        {"double text", R8(0.1), VT_BSTR, S_OK, "0.1"},
        {"large double text", R8(1e20), VT_BSTR, S_OK, "1E+20"},
        {"small double text", R8(1.5e-7), VT_BSTR, S_OK, "1.5E-07"},
        {"fifteen digits", R8(123456789012345678.0), VT_BSTR, S_OK, "1.23456789012346E+17"},
        {"negative zero", R8(-0.0), VT_BSTR, S_OK, "0"},
        {"single text", Variant(0.1f), VT_BSTR, S_OK, "0.1"},
        {"true text", Variant(true), VT_BSTR, S_OK, "True"},
        {"false text", Variant(false), VT_BSTR, S_OK, "False"},
        {"true is -1", Variant(true), VT_I4, S_OK, "-1"},
        {"non-zero is true", I4(5), VT_BOOL, S_OK, "True"},
        {"text TRUE", Variant("TRUE"), VT_BOOL, S_OK, "True"},
        {"text false", Variant(" false "), VT_BOOL, S_OK, "False"},
        {"numeric text to boolean", Variant("0"), VT_BOOL, S_OK, "False"},
        {"other word to boolean", Variant("yes"), VT_BOOL, DISP_E_TYPEMISMATCH, nullptr},
        {"empty to long", Variant(), VT_I4, S_OK, "0"},
        {"empty to text", Variant(), VT_BSTR, S_OK, ""},
        {"empty to boolean", Variant(), VT_BOOL, S_OK, "False"},
        {"null to long", Variant::Null(), VT_I4, DISP_E_TYPEMISMATCH, nullptr},
        {"null to text", Variant::Null(), VT_BSTR, DISP_E_TYPEMISMATCH, nullptr},
        {"missing marker to long", Variant::Missing(), VT_I4, DISP_E_TYPEMISMATCH, nullptr},
        {"number to date", R8(45000.5), VT_DATE, S_OK, "2023-03-15 12:00:00"},
        {"date beyond 9999", R8(3e6), VT_DATE, DISP_E_OVERFLOW, nullptr},
        {"text to date", Variant("2024-01-02 15:04:05"), VT_DATE, S_OK, "2024-01-02 15:04:05"},
        {"impossible day", Variant("2024-02-30"), VT_DATE, DISP_E_TYPEMISMATCH, nullptr},
        {"date text is no number", Variant("2024-01-02"), VT_I4, DISP_E_TYPEMISMATCH, nullptr},
        {"by reference is followed", Variant::Attach(byRef.Detach()), VT_BSTR, S_OK, "77"},
        {"variant is no target", I4(1), VT_VARIANT, DISP_E_BADVARTYPE, nullptr},
        {"scalar to array", I4(1), VT_ARRAY | VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    };
    for (ConvertCase &c : cases) {
        // SCOPED_TRACE adds the row's description to every failure reported inside this iteration,
        // so a failing row names itself.
        SCOPED_TRACE(c.what);
        Variant out;
        // Flags 0 asks for the default rules. The dispatch tests show that VARIANT_NOVALUEPROP
        // changes how objects convert.
        HRESULT hr = VariantChangeType(&out, &c.from, 0, c.to);
        EXPECT_EQ(hr, c.hr);
        if (FAILED(hr)) {
            // The target started out as VT_EMPTY from its default constructor, and a failed
            // conversion must leave it that way.
            EXPECT_EQ(out.vt, VT_EMPTY) << "a failed conversion leaves the target alone";
            continue;
        }
        // On success the result has exactly the requested type. Its text is then compared with the
        // row; the continue above keeps nullptr texts out of this comparison.
        EXPECT_EQ(out.vt, c.to);
        EXPECT_EQ(out.text(), c.text);
    }
}

// ChangeType converts in place. A success replaces the text with a long; a failure keeps both the
// type and the text.
TEST_F(CLocale, ChangeTypeInPlaceAndFailureKeepsValue)
{
    Variant v("123");
    ASSERT_EQ(v.ChangeType(VT_I4), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 123);
    Variant w("nope");
    EXPECT_EQ(w.ChangeType(VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(w.vt, VT_BSTR);
    EXPECT_EQ(w.text(), "nope");
}

// A whole number prints only the date, and a value whose whole part is 0 prints only the time.
// 36526.999999 is 0.0864 seconds before midnight, so it rounds up to 2000-01-02 and has no time
// part left to show.
TEST_F(CLocale, DateTextShowsOnlyWhatIsThere)
{
    struct {
        DATE date;
        const char *text;
    } cases[] = {
        {36526.0, "2000-01-01"},
        {0.75, "18:00:00"},
        {-1.25, "1899-12-29 06:00:00"},
        {36526.999999, "2000-01-02"},  // rounds to the next midnight
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Variant::Date(c.date).text(), c.text) << c.date;
        DATE back = 0;
        ASSERT_EQ(ParseDate(c.text, &back), S_OK) << c.text;
        // The tolerance is one second because printed texts hold whole seconds. The last row reads
        // back as 36527, which is 0.0864 seconds away from the original value.
        EXPECT_NEAR(back, c.date, 1.0 / 86400) << c.text;
    }
    DATE t = 0;
    EXPECT_EQ(ParseDate("07:30", &t), S_OK);
    // A time alone parses as a fraction of day zero: 7.5 hours / 24 = 0.3125.
    EXPECT_NEAR(t, 7.5 / 24, 1e-9);
    // Hour 25 is refused, and a T between date and time is accepted. Year 0099 lies before year
    // 100, the date that kMinDate stands for in the next test.
    EXPECT_EQ(ParseDate("25:00", &t), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(ParseDate("2024-01-02T03:04:05", &t), S_OK);
    EXPECT_EQ(ParseDate("0099-12-31", &t), DISP_E_TYPEMISMATCH);
}

// SYSTEMTIME fields are year, month, day of week, day, hour, minute, second and milliseconds. Day
// 0 is 1899-12-30. For -1.25, the whole part selects 1899-12-29 and the .25 adds 6 hours.
TEST(Dates, CalendarFieldsRoundTrip)
{
    struct {
        SYSTEMTIME time;
        DATE date;
    } cases[] = {
        {{1899, 12, 6, 30, 0, 0, 0, 0}, 0.0},   {{1899, 12, 5, 29, 6, 0, 0, 0}, -1.25},
        {{1900, 3, 4, 1, 0, 0, 0, 0}, 61.0},    {{2000, 1, 6, 1, 12, 0, 0, 0}, 36526.5},
        {{100, 1, 5, 1, 0, 0, 0, 0}, kMinDate}, {{9999, 12, 5, 31, 0, 0, 0, 0}, 2958465.0},
    };
    for (const auto &c : cases) {
        // d starts at 1234, so a call that reported success without writing a value would fail the
        // comparison.
        DATE d = 1234;
        ASSERT_TRUE(SystemTimeToVariantTime(&c.time, &d)) << c.date;
        EXPECT_DOUBLE_EQ(d, c.date);
        SYSTEMTIME back{};
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &back)) << c.date;
        EXPECT_EQ(back.wYear, c.time.wYear);
        EXPECT_EQ(back.wMonth, c.time.wMonth);
        EXPECT_EQ(back.wDay, c.time.wDay);
        EXPECT_EQ(back.wHour, c.time.wHour);
        // The day of week is compared after converting back from the DATE, which checks how it is
        // computed from the date.
        EXPECT_EQ(back.wDayOfWeek, c.time.wDayOfWeek) << c.date;
    }
    // 2023 is no leap year, so February 29 must be refused.
    SYSTEMTIME bad{2023, 2, 0, 29, 0, 0, 0, 0};
    DATE d;
    EXPECT_FALSE(SystemTimeToVariantTime(&bad, &d));
    SYSTEMTIME out;
    // One day past kMaxDate must fail, and so must NaN; neither may yield calendar fields.
    EXPECT_FALSE(VariantTimeToSystemTime(kMaxDate + 1, &out));
    EXPECT_FALSE(VariantTimeToSystemTime(std::nan(""), &out));
}

// A locale besides C: an installed one, or one generated for this process where the C library's locale
// sources are present (into `*generated`, which the caller removes). Empty when neither is possible.
std::string OtherLocale(std::string *generated)
{
    auto usable = [](const char *name) {
        // Only LC_TIME_MASK is requested, because only date formatting matters here. The handle is
        // freed at once, since the probe only needs to know whether it was created.
        locale_t l = newlocale(LC_TIME_MASK, name, static_cast<locale_t>(0));
        if (l)
            freelocale(l);
        return l != static_cast<locale_t>(0);
    };
    // Installed names are tried in this order, and the first that loads is returned; in that case
    // *generated stays empty.
    for (const char *name : {"de_DE.UTF-8", "en_US.UTF-8", "fr_FR.UTF-8", "en_GB.UTF-8"}) {
        if (usable(name))
            return name;
    }
    // mkdtemp replaces the X characters in place. The resulting path is stored in *generated
    // before localedef runs, so the caller removes the directory even when generation fails.
    char dir[] = "/tmp/qs-locale-XXXXXX";
    if (!mkdtemp(dir))
        return "";
    *generated = dir;
    std::string command = std::string("localedef -i de_DE -f UTF-8 ") + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    // A non-zero status from the shell means localedef or its sources are absent; the test then
    // has no locale and skips.
    if (std::system(command.c_str()) != 0)
        return "";
    // LOCPATH stays set for the rest of the process, so later locale loads also search this
    // directory.
    setenv("LOCPATH", dir, 1);
    return usable("de_DE.UTF-8") ? "de_DE.UTF-8" : "";
}

TEST(Dates, UserLocaleFormats)
{
    std::string generated;
    // Cleanup is built right after the call and before the skip check. Its destructor therefore
    // removes any generated directory on every exit, including GTEST_SKIP.
    std::string name = OtherLocale(&generated);
    struct Cleanup {
        std::string dir;
        ~Cleanup()
        {
            if (!dir.empty())
                std::filesystem::remove_all(dir);
        }
    } cleanup{generated};
    if (name.empty())
        GTEST_SKIP() << "no locale besides C can be had";
    setenv("LC_ALL", name.c_str(), 1);
    // In the C locale 45000.5 prints as 2023-03-15 12:00:00, as the table shows. Another locale
    // must differ from that yet still show the year; only the German form is checked exactly.
    std::string text = Variant::Date(45000.5).text();
    EXPECT_NE(text, "2023-03-15 12:00:00");
    EXPECT_NE(text.find("2023"), std::string::npos) << text;
    if (name == "de_DE.UTF-8")
        EXPECT_EQ(text, "15.03.2023 12:00:00");
    // Whatever form the locale prints (date and time, date only or time only), ParseDate must read
    // it back to within a second.
    for (DATE d : {45000.5, 45000.0, 0.25}) {
        std::string shown = Variant::Date(d).text();
        DATE back = 0;
        EXPECT_EQ(ParseDate(shown, &back), S_OK) << shown;
        EXPECT_NEAR(back, d, 1.0 / 86400) << shown;
    }
    DATE fixed = 0;
    EXPECT_EQ(ParseDate("2023-03-15", &fixed), S_OK) << "the fixed form is read in every locale";
    // C is restored so later tests in this process do not inherit the other locale. LOCPATH is
    // left as it was set.
    setenv("LC_ALL", "C", 1);
}

TEST(Texts, Utf8AndUtf16)
{
    struct {
        const char *utf8;
        std::u16string utf16;
        const char *back;  // what the UTF-16 gives in UTF-8
    } cases[] = {
        {"plain", u"plain", "plain"},
        {"h\xC3\xA9llo", u"h\u00E9llo", "h\xC3\xA9llo"},
        {"\xF0\x9F\x98\x80", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         u"a\uFFFDb",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xE2\x82", u"\uFFFD", "\xEF\xBF\xBD"},
        {"\xC0\xAF", u"\uFFFD", "\xEF\xBF\xBD"},      // overlong
        {"\xED\xA0\x80", u"\uFFFD", "\xEF\xBF\xBD"},  // encoded surrogate
    };
    // Each input is converted to UTF-16, and then the expected UTF-16 is converted back. Each
    // malformed input yields one replacement unit, so its return text differs from the input.
    for (const auto &c : cases) {
        EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(Utf8FromUtf16(std::u16string_view(c.utf16)), c.back) << c.utf8;
    }
    // The explicit length of 2 keeps exactly a lone leading surrogate and x. The surrogate becomes
    // the same three bytes as the malformed rows, and x survives.
    EXPECT_EQ(Utf8FromUtf16(std::u16string_view(u"\xD800x", 2)), "\xEF\xBF\xBDx");
}

TEST(Texts, BstrKeepsLengthAndEmbeddedZeros)
{
    // The middle zero shows that the length is stored, not found by scanning for a terminator.
    const OLECHAR text[] = {u'a', 0, u'b'};
    Bstr s = Bstr::Attach(SysAllocStringLen(text, 3));
    // Three two-byte characters give 6 bytes. A terminator still follows at index 3, just past the
    // length.
    EXPECT_EQ(s.length(), 3u);
    EXPECT_EQ(SysStringByteLen(s), 6u);
    EXPECT_EQ(s.get()[3], 0) << "terminated";
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    BSTR target = SysAllocString(u"old");
    // The source points into the string that is being reallocated, one character in. The result
    // "ld" shows that the characters were read before the old storage was freed.
    ASSERT_TRUE(SysReAllocString(&target, target + 1));  // from its own characters
    EXPECT_EQ(Utf8FromBstr(target), "ld");
    SysFreeString(target);
    Variant copy(s);
    // Copying into a Variant keeps all three characters, including the zero.
    EXPECT_EQ(SysStringLen(copy.bstrVal), 3u);
    // Asking for one character more than kMaxBstrChars returns nullptr instead of allocating.
    EXPECT_EQ(SysAllocStringLen(nullptr, kMaxBstrChars + 1), nullptr);
}

TEST(Guids, ParseAndFormat)
{
    GUID g;
    // Lowercase hex inside braces parses. Data1 comes from the first group and Data4[7] from the
    // last byte, while FormatGuid writes uppercase with braces.
    ASSERT_TRUE(ParseGuid("{a5d0c1e0-5a11-4e2b-9c61-0123456789ab}", &g));
    EXPECT_EQ(g.Data1, 0xA5D0C1E0u);
    EXPECT_EQ(g.Data4[7], 0xAB);
    EXPECT_EQ(FormatGuid(g), "{A5D0C1E0-5A11-4E2B-9C61-0123456789AB}");
    // Refused inputs: missing braces, a non-hex digit, a hyphen one place late, trailing text, and
    // empty text.
    for (const char *bad : {"A5D0C1E0-5A11-4E2B-9C61-0123456789AB", "{A5D0C1E0-5A11-4E2B-9C61-0123456789AG}",
                            "{A5D0C1E0-5A11-4E2B-9C610-123456789AB}", "{A5D0C1E0-5A11-4E2B-9C61-0123456789AB}x", ""}) {
        EXPECT_FALSE(ParseGuid(bad, &g)) << bad;
    }
    OLECHAR buffer[39];
    // 38 characters plus the terminator need 39 units. The returned count includes the terminator,
    // and a 38-unit buffer returns 0.
    EXPECT_EQ(StringFromGUID2(g, buffer, 39), 39);
    CLSID back;
    EXPECT_EQ(CLSIDFromString(buffer, &back), S_OK);
    EXPECT_EQ(back, g);
    EXPECT_EQ(StringFromGUID2(g, buffer, 38), 0);
    EXPECT_EQ(CLSIDFromString(u"{nope}", &back), CO_E_CLASSSTRING);
}

}  // namespace
