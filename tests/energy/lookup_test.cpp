// Where the parameter file comes from: the working directory, then the data
// folder fixed at build time, then the copy built into the program; and what a
// malformed file gives the caller.
#include "energy.h"
#include "energy_internal.h"
#include "paramtext.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using energy_internal::LoadedSource;

namespace {

const std::string kDataDir = ENERGY_TEST_DATA_DIR;

// A valid file whose ALPHA_1 is cc / 100.
std::string FileWithCc(int cc) {
    return paramtext::Base() + "# ML_params\n 0 0 " + std::to_string(cc) + " 0 40 0\n";
}

constexpr auto Write = &testsupport::put;

class EnergyLookup : public ::testing::Test {
  protected:
    void SetUp() override {
        start_ = fs::current_path();
        char tmpl[] = "/tmp/energy-lookup-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::current_path(dir_);
        fs::remove_all(kDataDir);
        fs::create_directories(kDataDir);
    }
    void TearDown() override {
        fs::current_path(start_);
        fs::remove_all(dir_);
        fs::remove_all(kDataDir);
    }
    // Runs the loader in a child process and returns what it printed, then
    // its result and the error it returned.
    std::string LoadInChild(const char* name, int* status) {
        std::string out = (dir_ / "stdout.txt").string();
        pid_t pid = fork();
        if (pid == 0) {
            if (!std::freopen(out.c_str(), "w", stdout)) _exit(99);
            std::string error = "unset";
            int result = LoadEnergyFromStandardFile(name, &error);
            std::printf("%d [%s]", result, error.c_str());
            std::fflush(stdout);
            _exit(42);
        }
        int raw = 0;
        waitpid(pid, &raw, 0);
        *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return paramtext::ReadFile(out);
    }
    fs::path start_, dir_;
};

struct SourceCase {
    const char* what;
    std::optional<int> cwd;     // cc of a file in the working directory
    bool cwd_is_directory;      // a directory of that name instead
    std::optional<int> datadir; // cc of a file in the data folder
    std::string source;
    double alpha1;
};

TEST_F(EnergyLookup, FirstSourceThatOpensIsUsed) {
    const std::string installed = kDataDir + "/dataS_G.rna";
    const std::vector<SourceCase> cases = {
        {"working directory only", 111, false, std::nullopt, "dataS_G.rna", 1.11},
        {"working directory wins", 111, false, 222, "dataS_G.rna", 1.11},
        {"data folder", std::nullopt, false, 222, installed, 2.22},
        {"built-in copy", std::nullopt, false, std::nullopt, "(built-in)", 3.40},
        {"a directory is passed over", std::nullopt, true, 222, installed, 2.22},
        {"directory, then built-in", std::nullopt, true, std::nullopt, "(built-in)", 3.40},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("dataS_G.rna");
        fs::remove_all(installed);
        if (c.cwd) Write("dataS_G.rna", FileWithCc(*c.cwd));
        if (c.cwd_is_directory) fs::create_directory("dataS_G.rna");
        if (c.datadir) Write(installed, FileWithCc(*c.datadir));
        EXPECT_EQ(LoadEnergyFromStandardFile("dataS_G.rna"), 1);
        EXPECT_EQ(LoadedSource(), c.source);
        EXPECT_EQ(ALPHA_1, c.alpha1);
    }
}

TEST_F(EnergyLookup, NameIsUsedAsPassed) {
    Write("other.par", FileWithCc(333));
    Write(kDataDir + "/other.par", FileWithCc(444));
    LoadEnergyFromStandardFile("other.par");
    EXPECT_EQ(LoadedSource(), "other.par");
    fs::remove("other.par");
    LoadEnergyFromStandardFile("other.par");
    EXPECT_EQ(LoadedSource(), kDataDir + "/other.par");
    EXPECT_EQ(ALPHA_1, 4.44);
}

// The built-in copy holds exactly the shipped file.
TEST_F(EnergyLookup, BuiltInCopyIsTheShippedFile) {
    LoadEnergyFromStandardFile("dataS_G.rna");
    ASSERT_EQ(LoadedSource(), "(built-in)");
    std::vector<long long> builtin;
    for (const paramtext::Section& s : paramtext::Sections())
        for (int k = 0; k < s.count; k++)
            builtin.push_back(energy_internal::TableValue(s.name, k));
    EXPECT_EQ(energy_internal::ListSize("Tetraloops"), 30);
    EXPECT_EQ(HairpinEnergy(0, 5, "CGAAAG"), 0.40);

    ASSERT_EQ(energy_internal::LoadEnergyText("x", paramtext::Shipped("dataS_G.rna")), "");
    size_t n = 0;
    for (const paramtext::Section& s : paramtext::Sections())
        for (int k = 0; k < s.count; k++)
            ASSERT_EQ(energy_internal::TableValue(s.name, k), builtin[n++]) << s.name << " " << k;
}

struct ExitCase {
    const char* what;
    std::optional<std::string> cwd, datadir;
    std::string printed;
};

// A malformed file is returned as one error line, whatever the later sources
// hold; the loader prints nothing and never ends the process.
TEST_F(EnergyLookup, MalformedFileIsReturned) {
    const std::string installed = kDataDir + "/dataS_G.rna";
    const std::vector<ExitCase> cases = {
        {"malformed in working directory, good data folder", "# stack\n 1 x\n", FileWithCc(5),
         "0 [Error in energy file dataS_G.rna: line 2: cannot read value \"x\"]"},
        {"empty file in working directory", "", std::nullopt,
         "0 [Error in energy file dataS_G.rna: section stack missing]"},
        {"malformed in data folder", std::nullopt, "# Tetraloops\nGAAC 1 2\n",
         "0 [Error in energy file " + installed + ": line 2: bad Tetraloops entry]"},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("dataS_G.rna");
        fs::remove_all(installed);
        if (c.cwd) Write("dataS_G.rna", *c.cwd);
        if (c.datadir) Write(installed, *c.datadir);
        int status = -1;
        EXPECT_EQ(LoadInChild("dataS_G.rna", &status), c.printed);
        EXPECT_EQ(status, 42);
    }
    Write("dataS_G.rna", FileWithCc(5));
    int status = -1;
    EXPECT_EQ(LoadInChild("dataS_G.rna", &status), "1 []");
    EXPECT_EQ(status, 42);
}

// A failed load keeps the parameters loaded before it.
TEST_F(EnergyLookup, MalformedFileChangesNothing) {
    Write("dataS_G.rna", FileWithCc(111));
    ASSERT_EQ(LoadEnergyFromStandardFile("dataS_G.rna"), 1);
    Write("dataS_G.rna", "# stack\n 1 x\n");
    EXPECT_EQ(LoadEnergyFromStandardFile("dataS_G.rna"), 0);
    EXPECT_EQ(ALPHA_1, 1.11);
    EXPECT_EQ(LoadedSource(), "dataS_G.rna");
}

} // namespace
