/*
 * Computes reference bytes by piping one python3 script over stdin. The script prints each packed
 * value as a hex line, and those lines are decoded back into bytes in item order.
 */
#include "python_struct.h"

#include <gtest/gtest.h>

#include <sstream>

#include "test_support.h"

namespace test_support {

std::vector<std::string> struct_pack_all(const std::vector<struct_item>& items) {
    std::ostringstream script;
    script << "import struct, sys\n";
    for (const auto& it : items)
        script << "sys.stdout.write(struct.pack(" << "'" << it.format << "', " << it.args << ").hex() + '\\n')\n";
    command_result r = run_command("python3 -", script.str());
    EXPECT_EQ(r.status, 0) << script.str();
    std::vector<std::string> out;
    if (r.status != 0) return out;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) out.push_back(from_hex(line));
    EXPECT_EQ(out.size(), items.size());
    // Pads with empty strings or truncates, so the caller can index by item even after a count
    // mismatch has already failed the test.
    out.resize(items.size());
    return out;
}

std::string struct_pack(const std::string& format, const std::string& args) {
    auto v = struct_pack_all({{format, args}});
    return v.empty() ? std::string() : v[0];
}

}  // namespace test_support
