// Outside text made fit for one log line: control bytes and bytes that are
// not UTF-8 shown escaped, and long text cut with a note of how much.
#include <gtest/gtest.h>

#include <string>

#include "clib/base/log.h"
#include "clib/base/printable_text.h"
#include "test_support.h"

namespace {

TEST(PrintableText, ControlBytesAndBytesThatAreNotUtf8AreShownEscaped) {
    const struct {
        const char* what;
        std::string in;
        std::string out;
    } cases[] = {
        {"plain text", "script e.sdt:3: boom", "script e.sdt:3: boom"},
        {"a forged line", "bad\n[update] FILE DOWN OK", "bad\\n[update] FILE DOWN OK"},
        {"a terminal command", "\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {"carriage return, tab, delete", "a\rb\tc\x7f", "a\\rb\\tc\\x7f"},
        {"a zero byte", std::string("a\0b", 3), "a\\x00b"},
        {"UTF-8 kept", "caf\xc3\xa9 \xe6\xbc\xa2 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe6\xbc\xa2 \xf0\x9f\x98\x80"},
        {"a C1 control in UTF-8", "a\xc2\x9b" "2Jb", "a\\xc2\\x9b2Jb"},
        {"bytes that are not UTF-8", "\xff\xc3 \x9b", "\\xff\\xc3 \\x9b"},
        {"an overlong form and a surrogate", "\xc0\xaf \xed\xa0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"},
        {"a sequence cut short at the end", "ok\xe6\xbc", "ok\\xe6\\xbc"},
        {"a backslash stays", "C:\\dir\\n", "C:\\dir\\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(clib::printable_text(c.in, 200), c.out);
        // Made printable twice, it stays the same.
        EXPECT_EQ(clib::printable_text(c.out, 200), c.out);
    }
}

TEST(PrintableText, LongTextIsCutWithinMaxSayingHowMuchWasCut) {
    const struct {
        const char* what;
        std::string in;
        std::size_t max;
        std::string out;
    } cases[] = {
        {"just fits", std::string(40, 'a'), 40, std::string(40, 'a')},
        {"one byte over", std::string(41, 'a'), 40, std::string(22, 'a') + "... (19 bytes cut)"},
        {"much longer", std::string(100, 'a'), 40, std::string(21, 'a') + "... (79 bytes cut)"},
        // Never inside a character: 2-byte characters, 12 bytes of them kept.
        {"UTF-8", [] {
             std::string s;
             for (int i = 0; i < 30; ++i) s += "\xc3\xa9";
             return s;
         }(),
         30, [] {
             std::string s;
             for (int i = 0; i < 6; ++i) s += "\xc3\xa9";
             return s + "... (48 bytes cut)";
         }()},
        // Escapes count as what they take in the line.
        {"escapes", std::string(20, '\x01'), 40, "\\x01\\x01\\x01\\x01\\x01... (15 bytes cut)"},
        {"a max too small for the note", std::string(100, 'a'), 5, "... (100 bytes cut)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = clib::printable_text(c.in, c.max);
        EXPECT_EQ(out, c.out);
        if (c.max >= 20) {
            EXPECT_LE(out.size(), c.max);
            EXPECT_EQ(clib::printable_text(out, c.max), out);
        }
        // The fixed-buffer form writes the same for the same room.
        std::string buffer(c.max + 1, '#');
        const std::size_t n = clib::printable_text(&buffer[0], buffer.size(), c.in.data(), c.in.size());
        if (c.max >= 20) EXPECT_EQ(buffer.substr(0, n), out);
        EXPECT_EQ(buffer[n], '\0');
    }
    // A text of megabytes becomes one line of the limit.
    const std::string huge(8u << 20, 'E');
    const std::string out = clib::printable_text(huge, clib::log_text_limit);
    EXPECT_LE(out.size(), clib::log_text_limit);
    const std::size_t kept = out.find('.');
    EXPECT_EQ(out.substr(kept), "... (" + std::to_string(huge.size() - kept) + " bytes cut)");
}

TEST(PrintableText, SeveralLinesKeepTheirBreaksAndTabs) {
    EXPECT_EQ(clib::printable_lines("stack traceback:\n\tx.sdt:1: in \x1b[2J\r\n\t...", 100),
              "stack traceback:\n\tx.sdt:1: in \\x1b[2J\\r\n\t...");
    EXPECT_EQ(clib::printable_lines(std::string(50, 'a') + "\nb", 30), std::string(12, 'a') + "... (38 bytes cut)\nb");
}

TEST(PrintableText, TheLogsWritersMakeEveryLinePrintable) {
    const std::string program = program_invocation_short_name;
    test_support::stderr_capture err;
    test_support::log_capture sink;
    // One line by contract: a line feed inside is shown escaped.
    clib::warning_log("refused the file name %s", "a\n[update] FILE DOWN OK\x1b[2J");
    // Several lines: the breaks are kept, the rest escaped.
    clib::error_text("line\x1b[2J\n\tdetail\x07");
    // A debug line keeps the line feed its format ends in.
    clib::debug_log("[DAT ERROR]:%s \n", "x\ny");
    // A line is cut at the limit whatever the caller put in it.
    clib::warning_log("%s", std::string(3 * clib::log_line_limit, 'w').c_str());
    const std::string text = err.text();
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find('\x07'), std::string::npos);
    EXPECT_NE(text.find(program + ": warning: refused the file name a\\n[update] FILE DOWN OK\\x1b[2J\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(program + ": error: line\\x1b[2J\n\tdetail\\x07\n"), std::string::npos) << text;
    const std::vector<std::string> lines = sink.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], "[DAT ERROR]:x\\ny \n");
    EXPECT_LE(lines[4].size(), clib::log_line_limit + 16);
    EXPECT_NE(lines[4].find("bytes cut)"), std::string::npos);
}

}  // namespace
