#pragma once

// The core's objects behind the exported handles, under the names the interface gives them.

#include <string_view>

#include "archive/reader.hpp"
#include "base/account_images.hpp"
#include "base/collection_base.hpp"
#include "base/drafts.hpp"
#include "base/images.hpp"
#include "base/pass.hpp"
#include "import/import_source.hpp"
#include "model/table/list_rows.hpp"
#include "store/undo_step.hpp"

namespace quillex::boundary::objects {

using AccountImages = base::account_images::AccountImages;
using ArchiveReader = archive::reader::Reader;
using CollectionBase = base::CollectionBase;
using CollectionImages = base::images::CollectionImages;
using FieldDrafts = base::drafts::FieldDrafts;
using HeldDeletions = base::pass::HeldDeletions;
using ImportSource = import::ImportSource;
using ListRows = model::table::ListRows;
using UndoStep = store::UndoStep;

// The interface's name of an object type, for the refusal of a handle.
template <class T>
constexpr std::string_view name_of();

#define QUILLEX_OBJECT_NAME(T)              \
  template <>                               \
  constexpr std::string_view name_of<T>() { \
    return #T;                              \
  }

QUILLEX_OBJECT_NAME(AccountImages)
QUILLEX_OBJECT_NAME(ArchiveReader)
QUILLEX_OBJECT_NAME(CollectionBase)
QUILLEX_OBJECT_NAME(CollectionImages)
QUILLEX_OBJECT_NAME(FieldDrafts)
QUILLEX_OBJECT_NAME(HeldDeletions)
QUILLEX_OBJECT_NAME(ImportSource)
QUILLEX_OBJECT_NAME(ListRows)
QUILLEX_OBJECT_NAME(UndoStep)

#undef QUILLEX_OBJECT_NAME

}  // namespace quillex::boundary::objects
