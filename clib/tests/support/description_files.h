#pragma once
// Message-description files made by a python generator over the description
// tools, once per build tree (see fixture_cache.h).
#include <string>

namespace test_support {

// Runs `python3 gen.py <tools dir> <out dir> <descriptions.json>` with the
// generator's text and the descriptions (JSON) in a cached fixture folder
// under <base> and returns that folder (ending with "/"), or "" when the
// generator fails. The key is <name> and a digest of the descriptions, the
// generator and the tools it may import (mkdes.py, mkresdb.py, sio.py).
std::string generated_descriptions(const std::string& base, const std::string& name, const std::string& descriptions,
                                   const std::string& generator);

}  // namespace test_support
