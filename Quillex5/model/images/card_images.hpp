#pragma once

// The window model's side of card images: where a stored image's file is, storing images given as files,
// bytes or names already stored into the open collection's image folder and setting them on an image or a
// gallery field as one undoable change, taking an image off a field and reordering a gallery; and the same
// for the views of a card, over the card they show (`CardImages`).
//
//   card_images::put_images(model, {ImageInput::file("/tmp/a.png")}, cover, card, model.collection().id());
//   card_images::move_image(model, name, std::nullopt, gallery, card);   // to the end
//   CardImages(source).store_request(gallery, inputs, std::nullopt);     // a drop on the card's well
//
// Main thread only; reading, reduction, digests and folder writes run on the background runner, and a
// request made for a collection the window no longer shows writes nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/card/card_source.hpp"
#include "Quillex5/model/card/card_window.hpp"
#include "Quillex5/model/images/stored_images.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "QuillexCore/store/image_folder.hpp"

namespace quillex::app {

// One image to put on a card.
struct ImageInput {
  enum class Kind { stored, file, data };
  Kind kind = Kind::data;
  // `stored`: the image's name, and the file of its large size in the folder that holds it.
  std::string name;
  std::string path;
  // `data`: the image's bytes.
  std::string bytes;

  static ImageInput stored(std::string name, std::string path) {
    return {Kind::stored, std::move(name), std::move(path), {}};
  }
  static ImageInput file(std::string path) { return {Kind::file, {}, std::move(path), {}}; }
  static ImageInput data(std::string bytes) { return {Kind::data, {}, {}, std::move(bytes)}; }
  bool operator==(const ImageInput&) const = default;
};

namespace card_images {

using Size = core_services::ImageFolder::Size;

// A file read whole is refused past this size: no image a camera makes comes near it.
inline constexpr std::uintmax_t max_file_bytes = 512ull << 20;

// The image folder of the collection the window has open; none without one.
std::optional<std::string> folder_path(const AppModel& model);
// Whether the field holds a list of images.
bool is_gallery(const Field& field);

// The file of the image at that size; for the large size of an image held only as a thumbnail, the
// thumbnail's file. None when no collection is open.
std::optional<std::string> image_path(const AppModel& model, const std::string& name, Size size);

// The file of an image handed out of the collection (dragged, copied): its large size, else its thumbnail,
// which the status line says will stay small.
std::optional<std::string> outgoing_image_path(AppModel& model, const std::string& name);

// Stores the inputs, then sets them on the field of the card: a gallery gets those it lacks at its end, an
// image field the first one. `collection`, when given, is the collection the request was made for.
void put_images(AppModel& model, std::vector<ImageInput> inputs, const Field& field, const std::string& card,
                const std::optional<std::string>& collection);
// Erases an image field's value, or drops every occurrence of the name from a gallery.
void remove_image(AppModel& model, const std::string& name, const Field& field, const std::string& card);
// Moves the gallery's image before another one, or to the end with none; nothing when it would not move.
void move_image(AppModel& model, const std::string& name, const std::optional<std::string>& before,
                const Field& field, const std::string& card);
// The image to move another before when it lands on `target`'s left half, or its right half (`after`):
// none for the end of the list.
std::optional<std::string> gallery_insertion_name(const std::string& target,
                                                  const std::vector<std::string>& items, bool after);

// Acts on the large size of an image of the open collection: at once when it is here, else once the account
// gave it, the status line saying meanwhile that the image is being read; `missing` when it cannot be had.
// Nothing without an open collection; neither action runs when the window closed or changed collection.
void with_large_image(AppModel& model, const std::string& name, std::function<void()> missing,
                      std::function<void(const std::string& path)> action);

// The folder of the named copies of images handed out of the application (dragged, copied):
// "Quillex5 images" in the user's temporary folder.
std::string image_copy_folder();
// A copy of the image's file named `file_name` (with its extension) for the user, in a folder named after the
// image so that the copy dropped or pasted back is known as that image. Written once and reused while it is
// at least as large as its source (a thumbnail's copy gives way to the large size once it came). None when it
// cannot be written or `file_name` is no plain file name.
std::optional<std::string> named_image_copy(const std::string& name, const std::string& file_name,
                                            const std::string& source);
// What a file dropped or pasted stands for: a named copy the image it was made from, any other file itself.
ImageInput image_input_for(const std::string& path);

// Where a gallery's own image dropped back onto it goes: before that image, or to the end with none.
struct GalleryMove {
  std::optional<std::string> before;
};

// The name of the image the bytes are, in the folder: the name of the bytes themselves when they are a
// large size it holds, else nothing. Any thread.
std::optional<std::string> known_name(const core_services::ImageFolder& folder, const std::string& bytes);
// The bytes of a file, whole, or nothing when it cannot be read or is too large. Any thread.
std::optional<std::string> read_file(const std::string& path);

}  // namespace card_images

// The images of the card a source shows, as the card's wells and the image viewer reach them: the window's
// stored images they draw, the files of an image, the images put on and taken off the card's fields, and the
// large size of an image. A view makes one over the source it shows at each use, as it does its window
// (`CardWindow`), and never holds the window model.
class CardImages {
 public:
  explicit CardImages(const CardSource& source) : source_(source), model_(CardWindow(source).model_) {}

  // The window's stored images, sharing the ownership of the window model.
  std::shared_ptr<StoredImages> stored() const;
  // The collection the window has open, and its image folder; none without one.
  const std::optional<std::string>& collection() const;
  std::optional<std::string> folder() const;
  // The files of an image, as `card_images::image_path` and `outgoing_image_path` find them.
  std::optional<std::string> path(const std::string& name, card_images::Size size) const;
  std::optional<std::string> outgoing_path(const std::string& name);

  // Puts the inputs on the field of the card for the collection open now, as `card_images::put_images`.
  void put(std::vector<ImageInput> inputs, const Field& field, const std::string& card);
  void remove(const std::string& name, const Field& field, const std::string& card);
  // A drop or a paste onto the well of a field of the card the source shows. Off the main thread, inputs
  // whose bytes the folder already holds become its stored images. Then a gallery's own single image dropped
  // back onto it is moved as `move` says (a paste gives no move); an image field given the image it shows
  // changes nothing; anything else is put on the card for the collection open at the start.
  void store_request(const Field& field, std::vector<ImageInput> inputs,
                     std::optional<card_images::GalleryMove> move);
  // A paste of the clipboard's images onto the well; "The clipboard holds no image." on the status line when
  // it holds none.
  void paste_request(const Field& field, std::vector<ImageInput> inputs);

  // Acts on the large size of an image, as `card_images::with_large_image`.
  void with_large_image(const std::string& name, std::function<void()> missing,
                        std::function<void(const std::string& path)> action);
  // Asks the account for the large size of an image of the collection, for a view that says itself what it
  // waits for: `then` gets its file, or none when it cannot be had.
  void fetch_large(const std::string& name, const std::string& collection,
                   std::function<void(std::optional<std::string> path)> then);

  // A card of its own showing the card the source shows, read through the window's store: the card the image
  // viewer follows while the window changes its cards. None without an open collection or a card shown.
  std::shared_ptr<FloatingCard> viewed_card() const;
  // Tells `changed` after each change the window makes to its cards: the choice, or its changes waiting to be
  // written.
  [[nodiscard]] std::vector<Observers::Token> observe_cards(std::function<void()> changed) const;

 private:
  const CardSource& source_;
  AppModel& model_;
};

}  // namespace quillex::app
