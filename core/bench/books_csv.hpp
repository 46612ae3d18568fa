#pragma once

// The CSV file of books that the benchmarks import: 170,000 rows (about 24 MB) of 12 columns (texts,
// numbers, days, tags, a choice and a checkbox), drawn from a fixed seed. The core's benchmarks read and
// import it; the application's import it from a window.

#include <cstdint>
#include <random>
#include <string>

namespace quillex::bench {

inline constexpr int books_csv_rows = 170'000;

inline std::string books_csv() {
  std::mt19937_64 draw(11);
  std::string text =
      "Titre,Auteur,Éditeur,Année [number],Prix [price],Pages [number],Parution [date],Genre [choice],"
      "Mots [tags],Lu [checkbox],Notes,ISBN\r\n";
  for (int i = 0; i < books_csv_rows; ++i) {
    const auto n = draw();
    text += "Titre numéro " + std::to_string(i) + ",Auteur " + std::to_string(n % 5000) + ",Éditions " +
            std::to_string(n % 300) + "," + std::to_string(1900 + n % 125) + "," + std::to_string(n % 90) +
            "." + std::to_string(n % 100) + "," + std::to_string(50 + n % 900) + ",19" +
            std::to_string(10 + n % 90) + "-0" + std::to_string(1 + n % 9) + "-1" + std::to_string(n % 10) +
            ",Genre " + std::to_string(n % 12) + ",mot" + std::to_string(n % 40) + ";mot" +
            std::to_string(n % 7) + "," + (n % 2 ? "oui" : "non") + ",\"Une note, avec une virgule\"," +
            std::to_string(9780000000000 + n % 1000000000) + "\r\n";
  }
  return text;
}

}  // namespace quillex::bench
