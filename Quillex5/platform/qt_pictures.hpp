#pragma once

// The platform's side of stored pictures: the decoder the image views hand to the window's stored images
// (Qt's image readers, shrunk while decoding where the format allows, a tile cut to its square), and the
// image a decoded picture holds, premultiplied as the window paints.
//
//   images.load(path, 256, decode_picture, [this](auto picture) { if (picture) show(image_of(*picture)); });

#include <QImage>
#include <memory>
#include <string>

#include "Quillex5/model/images/picture.hpp"

namespace quillex::app {

// Any thread: the picture of the bytes in that shape, turned upright.
std::shared_ptr<const Picture> decode_picture(const std::string& bytes, PictureShape shape);
// The image of a picture made by `decode_picture`.
const QImage& image_of(const Picture& picture);

}  // namespace quillex::app
