#pragma once
// Animation files of the bench programs, written by tools/mksad.py.
#include <string>

#include "test_support.h"

namespace bench {

// Five part files "ani/p0.sad" to "ani/p4.sad" under dir: one state (id 0)
// of 8 frames of 50 ms, 4 layers a frame, over a 128 x 128 texture of 16
// images of 32 x 32. Answers whether the tool wrote them.
inline bool write_five_parts(const std::string& dir) {
    std::string json = "{";
    for (int p = 0; p < 5; ++p) {
        std::string frames;
        for (int f = 0; f < 8; ++f) {
            std::string layers;
            for (int k = 0; k < 4; ++k)
                layers += std::string(k ? "," : "") + "[" + std::to_string((f + k + p) % 16) + "," +
                          std::to_string(k * 12) + "," + std::to_string(p * 10) + "," + std::to_string(k) + ",255]";
            frames += std::string(f ? "," : "") + "[" + layers + "]";
        }
        std::string images;
        for (int i = 0; i < 16; ++i)
            images += std::string(i ? "," : "") + "[0," + std::to_string((i % 4) * 32) + "," +
                      std::to_string((i / 4) * 32) + ",32,32]";
        json += std::string(p ? "," : "") + "\"ani/p" + std::to_string(p) + ".sad\":" +
                R"({"origin":[0,0],"textures":[{"format":0,"png":{"w":128,"h":128,"fill":[)" +
                std::to_string(60 * p) + R"(,120,200,255]}}],"images":[)" + images +
                R"(],"states":[{"id":0,"interval":50,"frames":[)" + frames + "]}]}";
    }
    json += "}";
    const std::string tool = test_support::tools_dir() + "/mksad.py";
    return test_support::run_command(
               "python3 " + test_support::shell_quote(tool) + " many " + test_support::shell_quote(dir), json)
               .status == 0;
}

}  // namespace bench
