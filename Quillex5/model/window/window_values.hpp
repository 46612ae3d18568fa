#pragma once

// The values a collection window's parts hold, under the names the window models use.

#include <optional>
#include <vector>

#include "QuillexCore/store/collection_store.hpp"
#include "QuillexCore/store/undo_manager.hpp"
#include "QuillexCore/values/model_values.hpp"

namespace quillex::app {

using core_services::CardLayout;
using core_services::CardList;
using core_services::CardRow;
using core_services::CollectionStore;
using core_services::Family;
using core_services::Field;
using core_services::JSONValue;
using core_services::LinePatch;
using core_services::LineState;
using core_services::ListFolder;
using core_services::MultiEdit;
using core_services::SearchText;
using core_services::UndoRecord;
using core_services::ViewSettings;
using Pane = model::views::Pane;
namespace Grouping = core_services::Grouping;
namespace Ordering = core_services::Ordering;

// The schema of the one family a source shows: the family, its fields out of the trash and its stored
// layouts.
struct FamilySchema {
  Family family;
  std::vector<Field> fields;
  std::optional<CardLayout> layout;
  std::optional<CardLayout> compact;
};

}  // namespace quillex::app
