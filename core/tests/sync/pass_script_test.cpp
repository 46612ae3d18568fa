/*
 * Runs pass_script on short JSON scripts of steps and checks the list of results it gives back, or
 * the text of its refusal. Each test has a temporary folder of its own, where the devices'
 * databases appear. Results are found by the position of their step, counted from 0, so a step
 * added to a script moves the indexes after it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "journal/script.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "support/temp_dir.hpp"
#include "sync/line_texts.hpp"

namespace quillex::journal::script {
namespace {

using quillex::testing::expand;

class PassScriptTest : public ::testing::Test {
 protected:
  quillex::testing::TempDir dir;

  json::Value played(std::string_view steps) {
    auto results = pass_script(dir.path().string(), expand(steps));
    EXPECT_TRUE(results) << results.error().display();
    // A failed EXPECT does not end the test, so a refused script goes on as null here instead of
    // reading a missing result.
    auto value = json::decode(results ? *results : "null");
    return value ? std::move(*value) : json::Value();
  }
  std::string refused(std::string_view steps) {
    auto results = pass_script(dir.path().string(), expand(steps));
    EXPECT_FALSE(results);
    return results ? std::string() : results.error().display();
  }
  static const json::Value& at(const json::Value& results, std::size_t index) {
    return (*results.as_array())[index];
  }
  static std::string text(const json::Value& value) { return json::canonical(value); }
};

// A list written on a device, as a store gesture of that device.
std::string write(std::string_view device, std::string_view id, int at) {
  // For A, l1 and 2 this makes a step by A at @2 whose list l1 still says updatedAt @1 and
  // updatedBy x: only the step carries the device and the time.
  return R"({"device":")" + std::string(device) + R"(","do":"write","at":"@)" + std::to_string(at) +
         R"(","by":")" + std::string(device) + R"(","state":{"lists":{")" + std::string(id) +
         R"(":{"name":"x","updatedAt":"@1","updatedBy":"x"}}}})";
}

TEST_F(PassScriptTest, TheStepsAndTheirFailures) {
  EXPECT_EQ(text(played("[]")), "[]");
  EXPECT_EQ(refused("not json"), "not a script of gestures");
  EXPECT_EQ(refused("{}"), "not a script of steps");
  EXPECT_EQ(refused(R"([{}])"), "unknown step ");
  EXPECT_EQ(refused(R"([{"do":"trim"},{"do":"dance"},{"do":"trim"}])"), "unknown step dance");
  EXPECT_EQ(refused(R"([{"do":"append","state":[1]}])"), "not a state of lines");
  // A device name that would reach out of the folder.
  EXPECT_EQ(refused(R"([{"device":"../x","do":"pass"}])"), "not a device name: ../x");
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "x.sqlite"));
}

TEST_F(PassScriptTest, TwoDevicesConvergeOnTheReference) {
  // Steps 0 and 1 are A's writes, 2 its pass, 3 B's write, 4 B's pass, 5 A's second pass, 6 the
  // reference, 7 and 8 the states of A and B, 9 the journal.
  const json::Value results =
      played("[" + write("A", "l1", 2) + "," + write("A", "l2", 3) + R"(,{"device":"A","do":"pass"},)" +
             write("B", "l3", 4) +
             R"(,{"device":"B","do":"pass"},{"device":"A","do":"pass"},)"
             R"({"do":"reference"},{"device":"A","do":"state"},{"device":"B","do":"state"},)"
             R"({"do":"journal"}])");
  // The 2 here cannot count batches: the journal's head is 2 at the end, one batch from each
  // device. A missing member becomes null and fails the comparison instead of crashing the test.
  EXPECT_EQ(text(at(results, 2).find("sent") ? *at(results, 2).find("sent") : json::Value()), "2");
  // B reads A's batch, then its own back after sending it.
  EXPECT_EQ(text(*at(results, 4).find("read")), "2");
  EXPECT_EQ(text(*at(results, 5).find("read")), "1");
  EXPECT_TRUE(std::filesystem::exists(dir / "pass-A.sqlite"));
  EXPECT_TRUE(std::filesystem::exists(dir / "pass-B.sqlite"));
  const json::Value& reference = at(results, 6);
  EXPECT_EQ(reference.find("lists")->as_object()->size(), 3u);
  EXPECT_EQ(text(*at(results, 7).find("lines")), text(*at(results, 8).find("lines")));
  EXPECT_EQ(text(*at(results, 7).find("lines")->find("lists")), text(*reference.find("lists")));
  EXPECT_EQ(text(*at(results, 9).find("head")), "2");
}

TEST_F(PassScriptTest, ServiceFaultsAndNewerFormats) {
  const json::Value results = played(R"([
    {"do":"append","state":{"lists":{"a":{"name":"a","updatedAt":"@1","updatedBy":"o"}}},"at":"@1","version":1},
    {"device":"A","do":"pass","readsVersion":0},
    {"device":"A","do":"pass"},
    {"do":"damage","seq":1},
    {"device":"A","do":"pass"},
    {"do":"journal"}])");
  EXPECT_EQ(text(at(results, 0)), "1");
  // A pass that reads version 0 meets a batch of version 1: it reads nothing and asks for an
  // update. The next pass, without that setting, reads the batch, so the first one did not skip it
  // for good.
  EXPECT_EQ(text(*at(results, 1).find("needsUpdate")), "true");
  EXPECT_EQ(text(*at(results, 1).find("read")), "0");
  EXPECT_EQ(text(*at(results, 2).find("read")), "1");
  EXPECT_EQ(text(*at(results, 4).find("rebuilt")), "true");
  EXPECT_EQ(text(*at(results, 5).find("void")), "[1]");
}

// An empty batch of version 0 cannot be read.
TEST_F(PassScriptTest, AnUnreadableBatchStopsTheScript) {
  EXPECT_EQ(refused(R"([{"do":"append"},{"device":"A","do":"pass"},{"do":"trim"}])"),
            "journal_unreadable (HTTP 500)");
}

TEST_F(PassScriptTest, SnapshotsWrittenWhenDueAreLoadedByANewDevice) {
  // A threshold of 1 byte makes a snapshot due at A's first pass. The trim then cuts the journal
  // up to that snapshot, so B, which starts with nothing, gets both lists from it.
  const json::Value results =
      played("[" + write("A", "l1", 2) + "," + write("A", "l2", 3) +
             R"(,{"device":"A","do":"pass","settings":{"snapshotAfterBytes":1}},{"do":"trim"},)"
             R"({"device":"B","do":"pass"},{"device":"B","do":"state"},{"do":"journal"}])");
  EXPECT_EQ(text(*at(results, 2).find("wroteSnapshot")), "true");
  EXPECT_EQ(text(*at(results, 4).find("loadedSnapshot")), "true");
  EXPECT_EQ(at(results, 5).find("lines")->find("lists")->as_object()->size(), 2u);
  EXPECT_EQ(text(*at(results, 6).find("trimmedThrough")), text(*at(results, 6).find("snapshotSeq")));
}

}  // namespace
}  // namespace quillex::journal::script
