/*
 * Gives the host of each service as a compile-time constant with no trailing slash, so a path
 * appended to one has to begin with its own slash.
 */
#pragma once

// Where the outside catalogue services are reached. Every address is HTTPS; the paths of each service are
// the source's own.

#include <string_view>

namespace quillex::connectors::sources::addresses {

inline constexpr std::string_view kOpenLibrary = "https://openlibrary.org";
inline constexpr std::string_view kOpenLibraryCovers = "https://covers.openlibrary.org";
// Already ends in a path segment, so an appended path continues below "/3" and not at the root of
// the host.
inline constexpr std::string_view kTmdbApi = "https://api.themoviedb.org/3";
inline constexpr std::string_view kTmdbImages = "https://image.tmdb.org";
inline constexpr std::string_view kTmdbSite = "https://www.themoviedb.org";
inline constexpr std::string_view kBnfCatalogue = "https://catalogue.bnf.fr";
inline constexpr std::string_view kDiscogsApi = "https://api.discogs.com";
inline constexpr std::string_view kDiscogsSite = "https://www.discogs.com";
inline constexpr std::string_view kScryfall = "https://api.scryfall.com";
inline constexpr std::string_view kPokemonTcg = "https://api.pokemontcg.io";
// BDGest spans three hosts: tool calls go here, account linking to the next one and cover pictures
// to the last.
inline constexpr std::string_view kBdgestApi = "https://api.bdgest.com";
inline constexpr std::string_view kBdgestOnline = "https://online.bdgest.com";
inline constexpr std::string_view kBedetheque = "https://www.bedetheque.com";

}  // namespace quillex::connectors::sources::addresses
