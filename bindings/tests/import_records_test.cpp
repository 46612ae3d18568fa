// The byte forms of the import records on the application's side, where a reader and a writer must agree
// with the core to the byte.
#include <gtest/gtest.h>

#include "quillex/bridge/generated/bridge.hpp"
#include "record_bytes.hpp"

namespace quillex::bridge {
namespace {

// Demands that the value use up the bytes exactly: a reader that stops early fails with
// incompleteData instead of passing unnoticed.
template <class T>
T decoded(const Bytes& bytes) {
  BufferReader in(bytes);
  T value{};
  read(in, value);
  if (in.remaining() != 0) throw BindingError(BindingError::Case::incompleteData);
  return value;
}

// Returns corePanic when the bytes are read without failure, a case none of the tests expects, so
// a wrong acceptance shows as a mismatch.
template <class T>
BindingError::Case refusal(const Bytes& bytes) {
  try {
    decoded<T>(bytes);
  } catch (const BindingError& error) {
    return error.kind();
  }
  return BindingError::Case::corePanic;
}

TEST(ImportRecords, OptionalsKindsAndEmptySequencesHaveTheirBytes) {
  const ImportFound absent{"p", "n", std::nullopt};
  const ImportFound zero{"p", "n", 0};
  EXPECT_EQ(encoded(absent).back(), 0);
  // Each text is a four-byte length, high byte first, then its bytes. The optional is a byte 1 and
  // eight bytes of value, so a time of zero stays distinct from an absent one, which is a lone 0.
  EXPECT_EQ(encoded(zero), (Bytes{0, 0, 0, 1, 'p', 0, 0, 0, 1, 'n', 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_NE(absent, zero);

  const SourceImage image{7, ImageKind::attached, "a", std::nullopt};
  EXPECT_EQ(encoded(image), (Bytes{0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0, 1, 'a', 0}));
  Bytes bad_kind = encoded(image);
  // Bytes 0 to 7 hold the 7 and bytes 8 to 11 the kind, so this turns kind 2 into 3, the first
  // value past those known.
  bad_kind[11] = 3;
  EXPECT_EQ(refusal<SourceImage>(bad_kind), BindingError::Case::unexpectedEnumCase);
  EXPECT_EQ(encoded(SourceContents{}), Bytes(12, 0));

  EXPECT_EQ(encoded(CsvRefusalKind{CsvRefusalKind::NotOfType{"number"}}),
            (Bytes{0, 0, 0, 2, 0, 0, 0, 6, 'n', 'u', 'm', 'b', 'e', 'r'}));
  EXPECT_EQ(refusal<CsvRefusalKind>(Bytes{0, 0, 0, 6}), BindingError::Case::unexpectedEnumCase);
}

TEST(ImportRecords, AnImportProblemReadsItsMessageAndWritesItsTagAlone) {
  const auto problem = decoded<ImportProblem>(Bytes{0, 0, 0, 4, 0, 0, 0, 3, 'a', 'b', 'c'});
  EXPECT_EQ(problem, ImportProblem(ImportProblem::Case::InUse, "abc"));
  EXPECT_EQ(encoded(problem), (Bytes{0, 0, 0, 4}));
  // The tag is valid, but the length of the message is missing, hence an overflow.
  EXPECT_EQ(refusal<ImportProblem>(Bytes{0, 0, 0, 4}), BindingError::Case::bufferOverflow);
  EXPECT_EQ(refusal<ImportProblem>(Bytes{0, 0, 0, 0}), BindingError::Case::unexpectedEnumCase);
  // No message follows here either, yet the tag is what is refused: it must be checked before the
  // message is read.
  EXPECT_EQ(refusal<ImportProblem>(Bytes{0, 0, 0, 9}), BindingError::Case::unexpectedEnumCase);
  EXPECT_NE(ImportProblem(ImportProblem::Case::Damaged, "a"),
            ImportProblem(ImportProblem::Case::Damaged, "b"));
}

}  // namespace
}  // namespace quillex::bridge
