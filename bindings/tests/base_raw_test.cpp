// The collection base's entry points called with buffers made by hand: the refusals of malformed texts,
// which come before the base is locked, `Closed` from every method of a closed base, and handles of the
// wrong kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "quillex.h"
#include "raw_buffers.hpp"

namespace {

using namespace std::string_literals;
using quillex::raw::buffer_of;
using quillex::raw::fresh;
using quillex::raw::taken;

// Writes a count as four bytes, highest first: 258 gives 0, 0, 1, 2. Bits above the lowest 32 are
// dropped, so it suits only sizes that fit in four bytes.
std::string count_of(std::size_t n) {
  return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
          static_cast<char>(n)};
}
// A text inside a larger value carries its length in bytes before it: "L" becomes 0, 0, 0, 1, then
// the letter, five bytes in all.
std::string wire_text(const std::string& text) { return count_of(text.size()) + text; }
// A sequence is its count and then its elements with nothing between them. {"c"} takes nine bytes:
// four for the count 1, four for the length 1, one for the letter.
std::string wire_texts(const std::vector<std::string>& texts) {
  std::string out = count_of(texts.size());
  for (const auto& text : texts) out += wire_text(text);
  return out;
}

// A text that is a whole argument goes without a length before it, since the buffer has its own.
// Using wire_text here would put four more bytes into the text the core reads.
ByteBuffer text(const std::string& text) { return buffer_of(text); }
ByteBuffer texts(const std::vector<std::string>& values) { return buffer_of(wire_texts(values)); }
// An absent optional is a single zero byte. The s suffix matters: a plain "\0" would turn into an
// empty string, because the conversion stops at the first zero.
ByteBuffer none() { return buffer_of("\0"s); }
// A sequence without elements still has its four bytes of count. A buffer of no bytes would not be
// the same thing.
ByteBuffer empty_sequence() { return buffer_of(count_of(0)); }
// For results that no test looks at: the buffer is read through `taken` and the text thrown away,
// so calls that return a buffer do not leave it behind.
void drop(ByteBuffer buffer) { taken(buffer); }

const std::string at = "2026-01-01T00:00:00.000Z";
const std::string by = "mac-1";

// A flat problem as it crosses: its tag, then its text.
std::string problem(int tag, const std::string& text) { return count_of(tag) + wire_text(text); }
// The tags expected at the head of a flat problem. A closed base, for instance, answers with 0, 0,
// 0, 4, then the length 18, then "the base is closed".
constexpr int refused = 3;
constexpr int closed = 4;

using Call = std::function<void(uint64_t self, CallStatus*)>;

// Gives each test a newly made base in a folder of its own. The fixture keeps one reference in
// `base_` for the whole test and hands out clones, because a method call uses up the reference it
// is given.
class RawBase : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    // Tests within one process share the name and run one after the other.
    dir_ = std::filesystem::temp_directory_path() / ("quillex-raw-base-" + std::to_string(::getpid()));
    // A run that was killed never reached TearDown, and process ids come round again, so a folder
    // of this name may still hold an old base that would be opened instead of a new one.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    CallStatus status = fresh();
    // The 0 is the byte of the Boolean argument `patient`, here false. Only 0 and 1 read as a
    // Boolean, as the last test shows with a 2.
    base_ = quillex_core_fn_constructor_collectionbase_open(text((dir_ / "b.quillex").string()), 0, &status);
    ASSERT_EQ(status.code, 0);
  }
  void TearDown() override {
    CallStatus status = fresh();
    // TearDown runs even when an assertion in SetUp has failed, and a failed open returns the
    // handle 0, which must not be freed. The base is released before its folder is deleted.
    if (base_ != 0) quillex_core_fn_free_collectionbase(base_, &status);
    EXPECT_EQ(status.code, 0);
    std::filesystem::remove_all(dir_);
  }

  // A new reference for one call, which the call consumes.
  uint64_t clone() {
    CallStatus status = fresh();
    return quillex_core_fn_clone_collectionbase(base_, &status);
  }
  // Closing uses up a clone, so `base_` stays a live handle to a closed base. The tests need that
  // to go on calling methods after the close, and TearDown needs it to free the handle.
  void close() {
    CallStatus status = fresh();
    quillex_core_fn_method_collectionbase_close(clone(), &status);
    ASSERT_EQ(status.code, 0);
  }
  // The status of the call on a new reference, its error read and freed.
  std::pair<int, std::string> outcome(const Call& call) {
    // Only the status is reported. A call that returns a buffer has to drop it itself, also when
    // the call is refused, since its result is not visible here.
    CallStatus status = fresh();
    call(clone(), &status);
    return {status.code, taken(status.error)};
  }

  std::filesystem::path dir_;
  // Zero stands for no handle; TearDown relies on it when SetUp did not get as far as opening the
  // base.
  uint64_t base_ = 0;
};

// Each malformed text with its refusal, the same on an open base and on a closed one.
TEST_F(RawBase, MalformedTextsAreRefusedBeforeTheLock) {
  // The buffers are built inside the lambdas, not kept in the table, because every case runs twice
  // and a call takes over the buffers passed to it. In each case the other arguments are well
  // formed, so just one thing can be refused.
  const struct {
    const char* what;
    Call call;
    std::string text;
  } cases[] = {
      {"list not JSON",
       [](uint64_t b, CallStatus* s) {
         // The list is a record of two texts, laid end to end. The buffer itself reads well, and
         // it is the JSON in the second text that is broken, so the answer is a problem with code
         // 1 and not a failed conversion with code 2.
         drop(quillex_core_fn_method_collectionbase_cards_of(b, buffer_of(wire_text("L") + wire_text("{")),
                                                             text("2026-01-01"), s));
       },
       "a list's line: not JSON"},
      {"no list",
       [](uint64_t b, CallStatus* s) {
         // Here the second text is valid JSON but an array where an object is wanted, which has a
         // refusal of its own.
         drop(quillex_core_fn_method_collectionbase_cards_of(b, buffer_of(wire_text("L") + wire_text("[]")),
                                                             text("2026-01-01"), s));
       },
       "not a list's line"},
      {"rows of a list not JSON",
       [](uint64_t b, CallStatus* s) {
         // The second argument is a sequence of one element that takes a single zero byte, five
         // bytes in all. It is well formed, so the refusal can only come from the list after it.
         drop(quillex_core_fn_method_collectionbase_list_rows(b, text("F"), buffer_of(count_of(1) + "\0"s),
                                                              buffer_of(wire_text("L") + wire_text("{")),
                                                              text("2026-01-01"), s));
       },
       "a list's line: not JSON"},
      {"layout kind",
       [](uint64_t b, CallStatus* s) {
         // The kind crosses as plain text, so an unknown name gets through the conversion and is
         // refused by the core with the name quoted. "compact" is a kind it accepts, as the next
         // test shows.
         drop(quillex_core_fn_method_collectionbase_layout(b, text("F"), text("Wide"), s));
       },
       "Wide: no kind of layout"},
      {"edit not JSON",
       [](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_edit_cards(b, text("[1"), texts({"c"}), text(at),
                                                               text(by), s));
       },
       "a change of several cards: not JSON"},
      {"no edit",
       [](uint64_t b, CallStatus* s) {
         // "[]" parses, unlike "[1" in the case before, so this one reaches the check of the
         // shape. "{}" would pass as an edit.
         drop(quillex_core_fn_method_collectionbase_edit_cards(b, text("[]"), texts({"c"}), text(at),
                                                               text(by), s));
       },
       "not a change of several cards: values, added and removed by field"},
      {"period",
       [](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_statistics(b, empty_sequence(), buffer_of(count_of(0)),
                                                               empty_sequence(), text("ever"),
                                                               text("2026-01-01"), s));
       },
       "ever: no period"},
      {"measure",
       [](uint64_t b, CallStatus* s) {
         // One measure is a name followed by a sequence of texts: 4 bytes of count, 10 for
         // "colour" and 4 for the empty sequence, 18 together. The period "all" is a valid one,
         // which leaves the measure as the only thing to refuse.
         drop(quillex_core_fn_method_collectionbase_statistics(
             b, empty_sequence(), buffer_of(count_of(1) + wire_text("colour") + wire_texts({})),
             empty_sequence(), text("all"), text("2026-01-01"), s));
       },
       "colour: no measure"},
      {"table in columns",
       [](uint64_t b, CallStatus* s) {
         // "cards" is a table the base has but does not give out through this call; "lists" is
         // answered in the next test.
         drop(quillex_core_fn_method_collectionbase_table_lines(b, text("cards"), s));
       },
       "cards: kept in columns of its own, read by line or all_lines"},
      {"device",
       [](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_view_settings(b, text("L"), text("watch"), s));
       },
       "watch: no class of device"},
      {"settings not JSON",
       [](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_view_line(b, text("{"), text("L"), text("desktop"),
                                                              text(at), text(by), s));
       },
       "the settings of a view: not JSON"},
      {"write",
       [](uint64_t b, CallStatus* s) {
         // The writes return no buffer, so there is nothing to drop. The text fails at its
         // outermost level, being an array and not an object.
         quillex_core_fn_method_collectionbase_write(b, text("[]"), text(at), text(by), s);
       },
       "not the lines of a change: an object of tables and its tombstones"},
      {"write_undoable",
       [](uint64_t b, CallStatus* s) {
         // The outer object is right this time and the fault lies one level down: the table holds
         // an array. The refusal is the same as for a wrong outer level.
         quillex_core_fn_method_collectionbase_write_undoable(b, text("{\"cards\":[]}"), text(at), text(by),
                                                              s);
       },
       "not the lines of a change: an object of tables and its tombstones"},
      {"put_lines",
       [](uint64_t b, CallStatus* s) { quillex_core_fn_method_collectionbase_put_lines(b, text("1"), s); },
       "not the lines of a change: an object of tables and its tombstones"},
      {"patch",
       [](uint64_t b, CallStatus* s) {
         // The lines "{}" are acceptable, so the refusal must come from the patch, whose table
         // holds an array where an object by id is expected.
         quillex_core_fn_method_collectionbase_write_patched(b, text("{}"), text("{\"lists\":[]}"), text(at),
                                                             text(by), s);
       },
       "not a patch: an object of tables, of ids, of the keys set"},
      {"patch of an undoable write",
       [](uint64_t b, CallStatus* s) {
         quillex_core_fn_method_collectionbase_write_patched_undoable(b, text("{}"), text("[]"), text(at),
                                                                      text(by), s);
       },
       "not a patch: an object of tables, of ids, of the keys set"},
  };
  // The open pass has to come first, since the same base serves both passes and a closed one is
  // not opened again.
  for (bool is_closed : {false, true}) {
    if (is_closed) close();
    for (const auto& c : cases) {
      // The whole error is compared, byte for byte. If a method looked at the base before the
      // text, the second pass would bring the tag 4 of a closed base in place of 3.
      EXPECT_EQ(outcome(c.call), std::make_pair(1, problem(refused, c.text)))
          << c.what << " closed " << is_closed;
    }
  }
}

// Runs the same calls twice, before and after the close. The first pass shows that the arguments
// are acceptable, so in the second pass the closing alone can be the cause of the error.
TEST_F(RawBase, EveryMethodOfAClosedBaseAnswersClosed) {
  CallStatus status = fresh();
  // The step has to be made while the base is open, because write_undoable is itself one of the
  // calls that a closed base refuses. It writes no lines and serves the undo below.
  const uint64_t step =
      quillex_core_fn_method_collectionbase_write_undoable(clone(), text("{}"), text(at), text(by), &status);
  ASSERT_EQ(status.code, 0);
  const auto t = [](const std::string& value) { return text(value); };
  // The order counts in the open pass, where the calls run one after another on the same base.
  // Nothing was written to it beforehand, so calls that name a card, list or field it lacks must
  // succeed too. A new method of the base belongs in this list.
  const std::vector<std::pair<const char*, Call>> calls = {
      {"deleted_collections",
       [](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_deleted_collections(b, s));
       }},
      {"erase_trashed_collections",
       [&](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_erase_trashed_collections(b, t(""), t(""), t(""), s));
       }},
      {"holds_unsent",
       [](uint64_t b, CallStatus* s) { quillex_core_fn_method_collectionbase_holds_unsent(b, s); }},
      {"journal_cursor",
       [](uint64_t b, CallStatus* s) { drop(quillex_core_fn_method_collectionbase_journal_cursor(b, s)); }},
      {"restore_collection",
       [&](uint64_t b, CallStatus* s) {
         quillex_core_fn_method_collectionbase_restore_collection(b, t("c"), t(""), t(""), s);
       }},
      {"trash_collection",
       [&](uint64_t b, CallStatus* s) {
         quillex_core_fn_method_collectionbase_trash_collection(b, t("c"), t(""), t(""), s);
       }},
      {"all_lines",
       [](uint64_t b, CallStatus* s) { drop(quillex_core_fn_method_collectionbase_all_lines(b, s)); }},
      {"card_count",
       [](uint64_t b, CallStatus* s) { quillex_core_fn_method_collectionbase_card_count(b, s); }},
      {"card_count_of_family",
       [&](uint64_t b, CallStatus* s) {
         quillex_core_fn_method_collectionbase_card_count_of_family(b, t("F"), s);
       }},
      {"cards_of",
       [&](uint64_t b, CallStatus* s) {
         // A list's line that the core accepts: an object with a name. With "{" or "[]" as in the
         // test before, the call would be refused for its text and never show whether the base is
         // closed.
         drop(quillex_core_fn_method_collectionbase_cards_of(
             b, buffer_of(wire_text("L") + wire_text("{\"name\":\"L\"}")), t("2026-01-01"), s));
       }},
      {"cards_summary",
       [](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_cards_summary(b, texts({"c"}), s));
       }},
      {"content",
       [&](uint64_t b, CallStatus* s) { drop(quillex_core_fn_method_collectionbase_content(b, t("c"), s)); }},
      {"edit_cards",
       [&](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_edit_cards(b, t("{}"), texts({"c"}), t(""), t(""), s));
       }},
      {"erasure_of_added_field",
       [&](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_erasure_of_added_field(b, t("f"), t(""), t(""), s));
       }},
      {"erasure_of_cards",
       [&](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_erasure_of_cards(b, texts({"c"}), t(""), t(""), s));
       }},
      {"erasure_of_field",
       [&](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_erasure_of_field(b, t("f"), t(""), t(""), s));
       }},
      {"erasure_of_folder",
       [&](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_erasure_of_folder(b, t("f"), t(""), t(""), s));
       }},
      {"erasure_of_list",
       [&](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_erasure_of_list(b, t("l"), t(""), t(""), s));
       }},
      {"examples",
       [&](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_examples(b, t("f"), 3, s));
       }},
      {"families",
       [](uint64_t b, CallStatus* s) { drop(quillex_core_fn_method_collectionbase_families(b, s)); }},
      {"families_of",
       [](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_families_of(b, texts({"c"}), s));
       }},
      {"family_of",
       [&](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_family_of(b, t("c"), s));
       }},
      {"field_texts",
       [&](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_field_texts(b, t("F"), t("f"), 0, s));
       }},
      {"fields", [&](uint64_t b,
                     CallStatus* s) { drop(quillex_core_fn_method_collectionbase_fields(b, t("F"), 1, s)); }},
      {"elements_split_back",
       [&](uint64_t b, CallStatus* s) {
         quillex_core_fn_method_collectionbase_elements_split_back(b, t("f"), s);
       }},
      {"filled_count",
       [&](uint64_t b, CallStatus* s) { quillex_core_fn_method_collectionbase_filled_count(b, t("f"), s); }},
      {"folders",
       [](uint64_t b, CallStatus* s) { drop(quillex_core_fn_method_collectionbase_folders(b, s)); }},
      {"layout",
       [&](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_layout(b, t("F"), t("compact"), s));
       }},
      {"line",
       [&](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_line(b, t("lists"), t("l"), s));
       }},
      {"line_counts",
       [](uint64_t b, CallStatus* s) { drop(quillex_core_fn_method_collectionbase_line_counts(b, s)); }},
      {"list_rows",
       [&](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_list_rows(
             b, t("F"), buffer_of(count_of(1) + "\0"s),
             buffer_of(wire_text("L") + wire_text("{\"name\":\"L\"}")), t("2026-01-01"), s));
       }},
      {"lists", [](uint64_t b, CallStatus* s) { drop(quillex_core_fn_method_collectionbase_lists(b, s)); }},
      {"recent_images",
       [](uint64_t b, CallStatus* s) { drop(quillex_core_fn_method_collectionbase_recent_images(b, 4, s)); }},
      {"rows",
       [&](uint64_t b, CallStatus* s) {
         // The last two arguments are an absent optional and the Boolean `trashed`, passed as the
         // byte 0.
         drop(quillex_core_fn_method_collectionbase_rows(b, t("F"), buffer_of(count_of(1) + "\0"s), none(), 0,
                                                         s));
       }},
      {"samples",
       [&](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_samples(b, t("f"), 2, s));
       }},
      {"statistics",
       [&](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_statistics(
             b, texts({"c"}), buffer_of(count_of(0)), empty_sequence(), t("all"), t("2026-01-01"), s));
       }},
      {"table_columns",
       [](uint64_t b, CallStatus* s) {
         // Sequences of different element types look alike when empty: `empty_sequence()` and
         // `buffer_of(count_of(0))` give the same four zero bytes.
         drop(quillex_core_fn_method_collectionbase_table_columns(b, texts({"F"}), empty_sequence(), 1,
                                                                  buffer_of(count_of(0)), s));
       }},
      {"table_lines",
       [&](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_table_lines(b, t("lists"), s));
       }},
      {"tombstone",
       [&](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_tombstone(b, t("cards"), t("c"), s));
       }},
      {"trashed_cards",
       [](uint64_t b, CallStatus* s) { drop(quillex_core_fn_method_collectionbase_trashed_cards(b, s)); }},
      {"trashed_fields",
       [](uint64_t b, CallStatus* s) { drop(quillex_core_fn_method_collectionbase_trashed_fields(b, s)); }},
      {"view_line",
       [&](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_view_line(b, t("{}"), t("L"), t("phone"), t(""), t(""),
                                                              s));
       }},
      {"view_settings",
       [&](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_view_settings(b, t("L"), t("tablet"), s));
       }},
      {"erase_folder",
       [&](uint64_t b, CallStatus* s) {
         quillex_core_fn_method_collectionbase_erase_folder(b, t("f"), t(""), t(""), s);
       }},
      {"erase_list",
       [&](uint64_t b, CallStatus* s) {
         quillex_core_fn_method_collectionbase_erase_list(b, t("l"), t(""), t(""), s);
       }},
      {"erase_trashed_cards",
       [&](uint64_t b, CallStatus* s) {
         quillex_core_fn_method_collectionbase_erase_trashed_cards(b, texts({"c"}), t(""), t(""), s);
       }},
      {"erase_trashed_fields",
       [&](uint64_t b, CallStatus* s) {
         drop(quillex_core_fn_method_collectionbase_erase_trashed_fields(b, t(""), t(""), t(""), s));
       }},
      {"put_lines",
       [&](uint64_t b, CallStatus* s) { quillex_core_fn_method_collectionbase_put_lines(b, t("{}"), s); }},
      {"step_before",
       [&](uint64_t b, CallStatus* s) {
         quillex_core_fn_method_collectionbase_step_before(b, t("{}"), t("{}"), s);
       }},
      {"undo",
       [&](uint64_t b, CallStatus* s) {
         CallStatus cloning = fresh();
         // The undo uses up the step it is given, and this call runs twice, so each run gets a
         // clone. The original must stay live until it is freed at the end of the test.
         drop(quillex_core_fn_method_collectionbase_undo(b, quillex_core_fn_clone_undostep(step, &cloning),
                                                         t(at), t(by), none(), empty_sequence(), s));
       }},
      {"write",
       [&](uint64_t b, CallStatus* s) {
         quillex_core_fn_method_collectionbase_write(b, t("{}"), t(""), t(""), s);
       }},
      {"write_patched",
       [&](uint64_t b, CallStatus* s) {
         quillex_core_fn_method_collectionbase_write_patched(b, t("{}"), t("{}"), t(""), t(""), s);
       }},
      {"write_patched_undoable",
       [&](uint64_t b, CallStatus* s) {
         quillex_core_fn_method_collectionbase_write_patched_undoable(b, t("{}"), t("{}"), t(""), t(""), s);
       }},
      {"write_undoable",
       [&](uint64_t b, CallStatus* s) {
         quillex_core_fn_method_collectionbase_write_undoable(b, t("{}"), t(""), t(""), s);
       }},
  };
  // Only the code is compared here, as the results differ from call to call; the name in the
  // message tells which one failed.
  for (const auto& [name, call] : calls) EXPECT_EQ(outcome(call).first, 0) << name << " on an open base";
  close();
  for (const auto& [name, call] : calls) {
    EXPECT_EQ(outcome(call), std::make_pair(1, problem(closed, "the base is closed"))) << name;
  }

  // Closing again does nothing, and the path still answers; the step made before the close stays valid.
  close();
  // The path is the one method here that must still answer after the close, which is why it is
  // kept out of the list above.
  const std::string path = taken(quillex_core_fn_method_collectionbase_path(clone(), &status));
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(path, (dir_ / "b.quillex").string());
  quillex_core_fn_free_undostep(step, &status);
  EXPECT_EQ(status.code, 0);
}

// A wrong handle fails while the arguments are converted, so the code is 2 and the error is a
// plain text, without the tag and length of a problem with code 1.
TEST_F(RawBase, AHandleOfAnotherKindIsRefusedByItsArgumentsName) {
  CallStatus status = fresh();
  // A live handle of a kind that none of the calls below accepts. It is made from an empty
  // sequence, so its true count is 0.
  const uint64_t rows = quillex_core_fn_constructor_listrows_new(empty_sequence(), &status);
  ASSERT_EQ(status.code, 0);
  const auto clone_rows = [&] {
    CallStatus cloning = fresh();
    return quillex_core_fn_clone_listrows(rows, &cloning);
  };
  // Builds the expected message from the number of `rows`, although the calls receive clones: a
  // clone has the same number and only adds a reference. For `held` it reads "Failed to convert
  // arg 'held':", a new line, then "handle N is no live HeldDeletions".
  const auto refusal = [&](const char* name, const char* type) {
    return std::make_pair(
        2, "Failed to convert arg '"s + name + "':\nhandle " + std::to_string(rows) + " is no live " + type);
  };
  // The reference that `outcome` passes in is not used as self here, so it has to be freed by
  // hand; otherwise the base would keep one reference too many.
  EXPECT_EQ(outcome([&](uint64_t b, CallStatus* s) {
              CallStatus freeing = fresh();
              quillex_core_fn_free_collectionbase(b, &freeing);
              quillex_core_fn_method_collectionbase_card_count(clone_rows(), s);
            }),
            refusal("self", "CollectionBase"));
  EXPECT_EQ(outcome([&](uint64_t b, CallStatus* s) {
              quillex_core_fn_method_collectionbase_put_back(b, clone_rows(), s);
            }),
            refusal("held", "HeldDeletions"));
  EXPECT_EQ(outcome([&](uint64_t b, CallStatus* s) {
              drop(quillex_core_fn_method_collectionbase_undo(b, clone_rows(), text(at), text(by), none(),
                                                              empty_sequence(), s));
            }),
            refusal("step", "UndoStep"));

  // An image folder that is no folder, inside the optional: refused too, and its reference given back.
  const uint64_t step =
      quillex_core_fn_method_collectionbase_write_undoable(clone(), text("{}"), text(at), text(by), &status);
  ASSERT_EQ(status.code, 0);
  // The step goes in directly and not as a clone. The call uses up its only reference even though
  // it is refused, so no free follows, unlike in the test below.
  EXPECT_EQ(outcome([&](uint64_t b, CallStatus* s) {
              // A present optional starts with the byte 1. The handle follows in eight bytes,
              // highest first, so the buffer has nine: for a handle 258 they are 1, six zeros, 1,
              // 2.
              std::string images = "\1"s;
              const uint64_t handle = clone_rows();
              for (int shift = 56; shift >= 0; shift -= 8) images += static_cast<char>(handle >> shift);
              drop(quillex_core_fn_method_collectionbase_undo(b, step, text(at), text(by), buffer_of(images),
                                                              empty_sequence(), s));
            }),
            refusal("images", "CollectionImages"));
  // Every reference taken for those calls was given back: one free ends the rows.
  quillex_core_fn_free_listrows(rows, &status);
  EXPECT_EQ(status.code, 0);
  // The count 0 proves nothing alone, as these rows are empty anyway. The code 2 on the next line
  // shows the handle is dead; had one of the four refused calls kept its clone, the count would
  // succeed with code 0.
  EXPECT_EQ(quillex_core_fn_method_listrows_count(rows, &status), 0u);
  EXPECT_EQ(status.code, 2);
  taken(status.error);
}

TEST_F(RawBase, ArgumentsThatDoNotReadTouchNothing) {
  CallStatus status = fresh();
  const auto path = dir_ / "never.quillex";
  // A Boolean is 0 or 1, so 2 does not convert. The call returns the handle 0, and the check of
  // the path below shows that it failed before any file was made.
  EXPECT_EQ(quillex_core_fn_constructor_collectionbase_open(text(path.string()), 2, &status), 0u);
  EXPECT_EQ(status.code, 2);
  EXPECT_EQ(taken(status.error), "Failed to convert arg 'patient':\nunexpected byte for Boolean");
  EXPECT_FALSE(std::filesystem::exists(path));

  EXPECT_EQ(
      outcome([](uint64_t b, CallStatus* s) {
        // The record reads completely and one byte is left over. A reader that stopped at the end
        // of the record would accept this buffer, so the length has to be checked as well.
        drop(quillex_core_fn_method_collectionbase_cards_of(
            b, buffer_of(wire_text("L") + wire_text("{\"name\":\"L\"}") + "!"), text("2026-01-01"), s));
      }),
      std::make_pair(2, "Failed to convert arg 'list':\njunk data left in buffer after lifting (count: 1)"s));
  EXPECT_EQ(outcome([](uint64_t b, CallStatus* s) {
              drop(quillex_core_fn_method_collectionbase_rows(b, text("F"), empty_sequence(), none(), 2, s));
            }),
            std::make_pair(2, "Failed to convert arg 'trashed':\nunexpected byte for Boolean"s));

  // A step handed to an undo whose images do not read stays the caller's.
  status = fresh();
  const uint64_t step =
      quillex_core_fn_method_collectionbase_write_undoable(clone(), text("{}"), text(at), text(by), &status);
  ASSERT_EQ(status.code, 0);
  EXPECT_EQ(outcome([&](uint64_t b, CallStatus* s) {
              CallStatus cloning = fresh();
              // The byte 2 is neither of the two tags of an optional, 0 and 1. The call takes the
              // clone with it, and the free after it shows that the original step is still live.
              drop(quillex_core_fn_method_collectionbase_undo(
                  b, quillex_core_fn_clone_undostep(step, &cloning), text(at), text(by), buffer_of("\2"s),
                  empty_sequence(), s));
            }),
            std::make_pair(2, "Failed to convert arg 'images':\nunexpected tag byte for Option"s));
  quillex_core_fn_free_undostep(step, &status);
  EXPECT_EQ(status.code, 0);
  // After all these refusals the base still answers, so none of them left it locked or closed.
  EXPECT_EQ(outcome([](uint64_t b, CallStatus* s) {
              quillex_core_fn_method_collectionbase_card_count(b, s);
            }).first,
            0);
}

}  // namespace
