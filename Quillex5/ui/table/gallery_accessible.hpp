#pragma once

// What screen readers hear of the gallery: a list of its cards (or groups), each item named by its title,
// selected while the ribbon holds it in the middle, placed where its cover is drawn, and chosen by its
// default action, as the thumbnails' items are. The items are made as a reader asks for them and forgotten
// when the gallery shows another list.
//
//   install_gallery_accessible();            // once, before the first gallery is read
//   gallery_accessible::items_renewed(view);  // the gallery shows another list of items
//   gallery_accessible::moved(view, index);   // another item is in the middle

namespace quillex::app {

class GalleryView;

namespace gallery_accessible {

void install();
void items_renewed(GalleryView& view);
void moved(GalleryView& view, int index);

}  // namespace gallery_accessible
}  // namespace quillex::app
