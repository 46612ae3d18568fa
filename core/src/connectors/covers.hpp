#pragma once

// Covers for the book and comics results of any source: the results of a page that have no image but an
// ISBN are asked of Open Library's books service in one request; what it does not give in both sizes is
// taken from its covers service by the ISBN.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "connectors/record.hpp"
#include "connectors/web.hpp"

namespace quillex::connectors::covers {

// A result's record with its thumbnail, as a page of results holds them.
using Item = std::pair<record::Record, std::optional<std::string>>;

// The one request for every result without image that has an ISBN; none when no result needs a cover.
std::optional<web::SourceRequest> request(const std::vector<Item>& items);
// Gives each result without image that has an ISBN its large cover and its medium thumbnail, from the
// answer of `request` when it came with status 200 and names both sizes, else from the covers service.
void complete(std::vector<Item>& items, std::optional<std::string_view> body);

}  // namespace quillex::connectors::covers
