// Fuzzing wrapper of duplexthermo and foldthermo: the input holds the dG file,
// a NUL byte and the dh file (without a NUL byte it is cut in half). An input
// of odd length runs in html mode, one of even length in text mode.
#include "fuzzinput.h"

int fuzz_tool_main(int argc, char** argv);

int main(int argc, char** argv) {
    std::string data = fuzzinput::read_input(argc, argv);
    std::size_t cut = data.find('\0');
    std::size_t rest = cut == std::string::npos ? data.size() / 2 : cut + 1;
    if (cut == std::string::npos) cut = rest;
    fuzzinput::write_file("fuzz.dG", data.substr(0, cut));
    fuzzinput::write_file("fuzz.dh", data.substr(rest));
    char mode[] = "text";
    if (data.size() % 2 == 1) snprintf(mode, sizeof mode, "html");
    char dg[] = "fuzz.dG", dh[] = "fuzz.dh", temp[] = "37";
#ifdef THERMO_DUPLEX
    char conc[] = "1e-5", flag[] = "NO";
    char prog[] = "duplexthermo";
    char* args[] = {prog, dg, dh, temp, mode, conc, flag, nullptr};
#else
    char prog[] = "foldthermo";
    char* args[] = {prog, dg, dh, temp, mode, nullptr};
#endif
    return fuzz_tool_main(static_cast<int>(sizeof args / sizeof args[0]) - 1, args);
}
