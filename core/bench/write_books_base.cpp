// Writes the benchmarks' books collection of a number of cards at a path, or the benchmarks' CSV file of
// books, for the application's benchmarks, which make no base or file with the core's code.
//
//   quillex_books_base PATH CARDS
//   quillex_books_base --csv PATH

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "books_base.hpp"
#include "books_csv.hpp"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--csv") == 0) {
    std::ofstream out(argv[2], std::ios::binary);
    out << quillex::bench::books_csv();
    return out.flush() ? 0 : 1;
  }
  int cards = 0;
  const char* end = argc == 3 ? argv[2] + std::strlen(argv[2]) : nullptr;
  if (argc != 3 || std::from_chars(argv[2], end, cards).ptr != end || cards <= 0) {
    std::fprintf(stderr, "usage: %s PATH CARDS | --csv PATH\n", argv[0]);
    return 2;
  }
  if (std::filesystem::exists(argv[1])) {
    std::fprintf(stderr, "%s is already there\n", argv[1]);
    return 1;
  }
  quillex::bench::books::write(argv[1], cards);
  return 0;
}
