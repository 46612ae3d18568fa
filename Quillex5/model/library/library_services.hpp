#pragma once

// The application-wide objects made above the library and installed in it, which it knows only by the narrow
// interfaces it declares here: the account's sync driver, the news feed the windows' news buttons read, and
// the one site publication. Each is none until installed; the library's windows reach them through it.
//
//   library.services().set_cloud(cloud);            // once the account object is made
//   library.services().note_change();               // told to the account object, when there is one
//   library.services().images().large_image(name, collection, done);   // none without an account object

#include <memory>

#include "Quillex5/model/window/app_model_library.hpp"

namespace quillex::app {

class BlogNews;

// What the library tells the account's sync driver, which also brings the account's images to the windows.
class LibraryCloud : public CloudImages {
 public:
  // A local change exists: plan a pass.
  virtual void note_change() = 0;
  // The editor `key` opened (true) or closed its card edit: an open edit holds passes back.
  virtual void note_editing(bool, const void*) {}
  // Runs `then` once what has arrived is in the bases: the passes held back by an open edit run first.
  virtual void take_in_arrived(std::function<void()> then) { then(); }
};

// What the library needs of the application's one site publication: letting the application quit stops the
// publication under way.
class LibraryPublication {
 public:
  virtual ~LibraryPublication() = default;
  virtual bool running() const = 0;
  // Asks the publication under way to stop: the core ends it as cancelled.
  virtual void stop() = 0;
};

class LibraryServices {
 public:
  explicit LibraryServices(std::shared_ptr<LibraryCloud> cloud) : cloud_(std::move(cloud)) {}

  // The account object, told of every local change; made after the library, whose device id it needs.
  void set_cloud(std::shared_ptr<LibraryCloud> cloud) { cloud_ = std::move(cloud); }
  const std::shared_ptr<LibraryCloud>& cloud() const { return cloud_; }
  // What the windows tell the account object: a change written, a card edit opened or closed.
  void note_change() const;
  void note_editing(bool editing, const void* key) const;
  void take_in_arrived(std::function<void()> then) const;
  // The account's images, as the account object brings them; none without one.
  CloudImages& images() const;

  // The application's one news feed; without one the windows have no news button.
  void set_news(std::shared_ptr<BlogNews> news) { news_ = std::move(news); }
  const std::shared_ptr<BlogNews>& news() const { return news_; }

  // The application's one publication of a site, installed by whoever makes the library.
  void set_publication(std::shared_ptr<LibraryPublication> publication) {
    publication_ = std::move(publication);
  }
  const std::shared_ptr<LibraryPublication>& publication() const { return publication_; }
  // Asks the publication under way, if any, to stop.
  void stop_publication() const;

 private:
  std::shared_ptr<LibraryCloud> cloud_;
  std::shared_ptr<BlogNews> news_;
  std::shared_ptr<LibraryPublication> publication_;
};

}  // namespace quillex::app
