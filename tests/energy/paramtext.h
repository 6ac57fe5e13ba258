// Builders of small parameter files, and of structures, for the energy
// component's tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace paramtext {

struct Section {
    const char* name;
    int count;
    bool required;
};

// Every numeric section the reader fills, with its number of values.
inline const std::vector<Section>& Sections() {
    static const std::vector<Section> s = {
        {"stack", 49, true},
        {"mismatch_hairpin", 175, true},
        {"mismatch_internal", 175, true},
        {"mismatch_internal_1n", 175, true},
        {"mismatch_internal_23", 175, true},
        {"dangle5", 35, true},
        {"dangle3", 35, true},
        {"int11", 1225, true},
        {"int21", 6125, true},
        {"int22", 9216, true},
        {"hairpin", 31, true},
        {"bulge", 31, true},
        {"internal", 31, true},
        {"NINIO", 3, true},
        {"ML_params", 6, true},
        {"Misc", 4, true},
        {"pseudoknot", 5, false},
    };
    return s;
}

// Value that Base() puts at entry k of the section with index s: distinct
// across the whole file, so a value shows which entry was read.
inline long long Code(int s, int k) {
    return 100000LL * (s + 1) + k;
}

inline int SectionIndex(const std::string& name) {
    for (int s = 0; s < static_cast<int>(Sections().size()); s++)
        if (name == Sections()[s].name) return s;
    return -1;
}

// "# name" and `count` values, ten per line, entry k being first + k.
inline std::string Numeric(const std::string& name, int count, long long first) {
    std::ostringstream o;
    o << "# " << name << "\n";
    for (int k = 0; k < count; k++)
        o << ' ' << first + k << ((k % 10 == 9) ? "\n" : "");
    o << "\n\n";
    return o.str();
}

// A file with every required section filled with Code() values, except the
// section named `omit`.
inline std::string Base(const std::string& omit = "") {
    std::string text = "## test parameters\n\n";
    for (int s = 0; s < static_cast<int>(Sections().size()); s++) {
        const Section& sec = Sections()[s];
        if (sec.required && omit != sec.name) text += Numeric(sec.name, sec.count, Code(s, 0));
    }
    return text;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream o;
    o << in.rdbuf();
    return o.str();
}

inline std::string Shipped(const std::string& file) {
    return ReadFile(std::string(RNAKIT_SOURCE_DATA) + "/" + file);
}

// Partner of each position of a bracket structure, or -1.
inline std::vector<int> PairsOf(const std::string& brackets) {
    std::vector<int> pairs(brackets.size(), -1), open;
    for (int k = 0; k < static_cast<int>(brackets.size()); k++) {
        if (brackets[k] == '(') open.push_back(k);
        if (brackets[k] == ')') {
            pairs[k] = open.back();
            pairs[open.back()] = k;
            open.pop_back();
        }
    }
    return pairs;
}

} // namespace paramtext
