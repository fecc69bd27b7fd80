// The scripted console the benchmark programs run their commands on.
//
// Apart from bench_support so that only the programs that drive the screen link the screen
// library.
#pragma once

#include <string>

namespace talvex::bench {

// Installs a scripted console that reads the keys of `script` (key-script notation), keeps no
// screen history in memory and throws screen::KeysExhausted when the keys run out. Aborts when
// `script` cannot be parsed (a fault of the benchmark itself).
void installKeys(const std::string& script);

}  // namespace talvex::bench
