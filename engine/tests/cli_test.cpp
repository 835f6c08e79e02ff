/*
 * Runs the built command-line tool as a child process through the shell, with JSON on standard
 * input, and collects standard output, standard error and exit status through temporary files. The
 * demo fixture must pack with status 0, print a summary line on standard error, and write output
 * JSON that keeps the input's other keys. Broken or out-of-range variants must exit with status 2,
 * print nothing on standard output and write exactly one line on standard error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct CliRun {
  int status;
  std::string out, err;
};

// The three file names depend only on the process id, so each call within one process overwrites
// the previous run's files.
CliRun run_cli(const std::string& input) {
  // ctest runs the cases in parallel processes: keep each one's files apart.
  std::string dir = ::testing::TempDir() + "/nest_" + std::to_string(getpid());
  std::string in = dir + "_in.json", out = dir + "_out.json", err = dir + "_err.txt";
  std::ofstream(in) << input;
  std::string cmd = std::string(KELVANE_NEST_CLI) + " < " + in + " > " + out + " 2> " + err;
  int rc = std::system(cmd.c_str());
  auto slurp = [](const std::string& p) {
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  };
  // A child that did not exit normally reports -1 as its status.
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(out), slurp(err)};
}

std::string fixture(const char* name) {
  std::ifstream f(std::string(KELVANE_NEST_FIXTURES) + "/" + name);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace

TEST(Cli, PacksTheDemoPlanAndPrintsTheSummary) {
  CliRun r = run_cli(fixture("demo.json"));
  ASSERT_EQ(r.status, 0) << r.err;
  // Three sheets, 37 of 39 pieces and 25.5% waste are the guillotine demo figures from pack_test.
  EXPECT_EQ(r.err, "3 płyt · 37/39 elem. · odpad 25.5%\n");
  EXPECT_NE(r.out.find("\"sheets\""), std::string::npos);
  EXPECT_NE(r.out.find("\"name\": \"Cokół\""), std::string::npos);
  EXPECT_NE(r.out.find("\"dir\": \"v\""), std::string::npos);
  EXPECT_NE(r.out.find("\"links\""), std::string::npos);  // the rest of the document stays
}

TEST(Cli, BadInputExitsWithStatusTwoAndOneLine) {
  std::string demo = fixture("demo.json");
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string s = demo;
    // Only the first occurrence of the pattern is replaced.
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  for (const std::string& in :
       {std::string("{not json"), std::string("[]"), replace("\"qty\": 6", "\"qty\": 1e400"),
        replace("\"qty\": 6", "\"qty\": 10000000"), replace("\"w\": 720", "\"w\": -720"),
        replace("\"w\": 720", "\"w\": \"abc\""), replace("\"guillotine\"", "\"spiral\""),
        replace("\"stock\": [", "\"stock\": [], \"x\": [")}) {
    CliRun r = run_cli(in);
    EXPECT_EQ(r.status, 2) << in.substr(0, 60);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}
