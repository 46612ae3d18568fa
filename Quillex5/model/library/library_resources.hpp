#pragma once

// What the application carries for its collections, read from its resources folder in the interface
// language: the index of the collection models ("models/" in French, "models/<language>/" otherwise, each
// with "index.json" and the model files), the models' sample images ("models/images/") and the illustration
// catalogue. Read once, when the library starts; a damaged index lists no model.
//
//   for (const ModelEntry& model : library.resources().models()) ...
//   const auto file = library.resources().model_path(model.id);   // none when missing

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Quillex5/model/illustrations/illustrations.hpp"
#include "Quillex5/model/window/app_model_library.hpp"

namespace quillex::app {

class LibraryResources {
 public:
  explicit LibraryResources(std::string folder);

  const std::vector<AppLibrary::ModelEntry>& models() const { return models_; }
  // The model file of a model id in the interface language; none when missing, or when the id would leave
  // the models folder.
  std::optional<std::string> model_path(const std::string& model) const;
  // The model images folder; none when missing.
  std::optional<std::string> model_images_path() const;
  // The resources folder; none when missing.
  std::optional<std::string> folder() const;
  // A file or folder of the resources, by its name there.
  std::string place(std::string_view name) const;
  // The illustration catalogue of the resources, in the interface language.
  const Illustrations& illustrations() const { return illustrations_; }

 private:
  std::string folder_;
  Illustrations illustrations_;
  std::vector<AppLibrary::ModelEntry> models_;
};

}  // namespace quillex::app
