#include "QuillexCore/services/image_codec.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vips/vips.h>
// Not part of vips.h, and written against its types.
#include <vips/vector.h>

#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "QuillexCore/testing/sample_images.hpp"

// The HEVC encoder that makes the HEIC sample keeps one allocation for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

namespace quillex::core_services {
namespace {

using testing::decoded;
using testing::Decoded;

// Channels of a JPEG are compared with room for its compression.
MATCHER_P(Near, colour, "") {
  for (std::size_t i = 0; i < 3; ++i) {
    if (std::abs(arg[i] - colour[i]) > 40) return false;
  }
  return true;
}

Decoded reduced(std::string_view data, std::uint32_t side, double quality = 0.85) {
  VipsImageCodec codec;
  auto bytes = codec.reduced(data, side, quality);
  if (!bytes) {
    ADD_FAILURE() << "the codec read nothing";
    return {};
  }
  auto image = decoded(*bytes);
  if (!image) {
    ADD_FAILURE() << "the codec's bytes do not decode";
    return {};
  }
  return *image;
}

using Colour = std::array<int, 3>;
constexpr Colour red{255, 0, 0};
constexpr Colour blue{0, 0, 255};
constexpr Colour white{255, 255, 255};
constexpr Colour black{0, 0, 0};

TEST(VipsImageCodec, ShrinksToTheSideAskedAndNeverEnlarges) {
  struct Case {
    int width, height;
    std::uint32_t side;
    int want_width, want_height;
  };
  for (const Case& c : {Case{4000, 3000, 2048, 2048, 1536}, Case{3000, 4000, 256, 192, 256},
                        Case{300, 200, 2048, 300, 200}, Case{256, 256, 256, 256, 256}}) {
    Decoded image = reduced(testing::photo_jpeg(c.width, c.height), c.side);
    EXPECT_EQ(image.width, c.want_width) << c.width << "x" << c.height << " to " << c.side;
    EXPECT_EQ(image.height, c.want_height) << c.width << "x" << c.height << " to " << c.side;
    EXPECT_EQ(image.loader, "VipsForeignLoadJpegBuffer");
    EXPECT_TRUE(image.srgb);
    EXPECT_EQ(image.bands, 3);
  }
}

TEST(VipsImageCodec, TurnsTheImageUprightAndDropsItsMetadata) {
  // Left half red, right half blue, 200 × 100 as stored.
  struct Case {
    int orientation;
    int width, height;
    Colour first, last;  // at the top-left and the bottom-right corners once upright
  };
  for (const Case& c : {Case{1, 200, 100, red, blue}, Case{3, 200, 100, blue, red},
                        Case{6, 100, 200, red, blue}, Case{8, 100, 200, blue, red}}) {
    Decoded image = reduced(testing::halves_jpeg(200, 100, c.orientation), 2048);
    ASSERT_EQ(image.width, c.width) << "orientation " << c.orientation;
    ASSERT_EQ(image.height, c.height) << "orientation " << c.orientation;
    EXPECT_THAT(image.at(5, 5), Near(c.first)) << "orientation " << c.orientation;
    EXPECT_THAT(image.at(image.width - 5, image.height - 5), Near(c.last)) << "orientation " << c.orientation;
    EXPECT_FALSE(image.has_metadata) << "orientation " << c.orientation;
  }
}

TEST(VipsImageCodec, FlattensTransparencyOntoWhite) {
  Decoded rgba = reduced(testing::transparent_png(100, 50, false), 2048);
  EXPECT_EQ(rgba.bands, 3);
  EXPECT_THAT(rgba.at(5, 25), Near(white));
  EXPECT_THAT(rgba.at(95, 25), Near(blue));

  Decoded grey = reduced(testing::transparent_png(100, 50, true), 2048);
  EXPECT_EQ(grey.bands, 3);
  EXPECT_TRUE(grey.srgb);
  EXPECT_THAT(grey.at(5, 25), Near(white));
  EXPECT_THAT(grey.at(95, 25), Near(black));
}

TEST(VipsImageCodec, BringsColourSpacesAndProfilesToSrgb) {
  struct Case {
    const char* what;
    std::string data;
  };
  const Case cases[] = {
      {"CMYK with its profile", testing::cmyk_jpeg(64, 64, true)},
      {"CMYK without a profile", testing::cmyk_jpeg(64, 64, false)},
      {"Display P3 with its profile", testing::p3_jpeg(64, 64)},
  };
  for (const Case& c : cases) {
    Decoded image = reduced(c.data, 2048);
    EXPECT_EQ(image.bands, 3) << c.what;
    EXPECT_TRUE(image.srgb) << c.what;
    EXPECT_FALSE(image.has_metadata) << c.what;
    EXPECT_THAT(image.at(32, 32), Near(red)) << c.what;
  }
}

// Plain JPEGs, most of what a collection holds, take a shorter road than libvips' own: their reductions must
// look like libvips', whether shrunk on decoding, filtered, or only encoded again.
TEST(VipsImageCodec, ReducesAPlainJpegAsLibvipsDoes) {
  struct Case {
    int width, height;
    std::uint32_t side;
  };
  for (const Case& c :
       {Case{240, 320, 256}, Case{1600, 1200, 256}, Case{2400, 1800, 256}, Case{300, 200, 2048},
        // Fewer outputs a row than the filter sums side by side, and every tap cut by an edge.
        Case{20, 30, 5}}) {
    // The same photo every run: a small one's difference from libvips depends on its noise.
    const std::string photo = testing::photo_jpeg(c.width, c.height, 90, 1);
    VipsImage* image = nullptr;
    void* buffer = nullptr;
    std::size_t length = 0;
    ASSERT_EQ(vips_thumbnail_buffer(const_cast<char*>(photo.data()), photo.size(), &image, c.side, "height",
                                    c.side, "size", VIPS_SIZE_DOWN, nullptr),
              0);
    ASSERT_EQ(vips_jpegsave_buffer(image, &buffer, &length, "Q", 85, "strip", TRUE, nullptr), 0);
    g_object_unref(image);
    const auto by_libvips = decoded(std::string(static_cast<const char*>(buffer), length));
    g_free(buffer);
    const Decoded ours = reduced(photo, c.side);
    ASSERT_TRUE(by_libvips);
    ASSERT_EQ(std::pair(ours.width, ours.height), std::pair(by_libvips->width, by_libvips->height))
        << c.width;
    EXPECT_TRUE(ours.srgb && ours.bands == 3 && !ours.has_metadata) << c.width;
    double difference = 0;
    for (std::size_t i = 0; i < ours.pixels.size(); ++i)
      difference += std::abs(static_cast<unsigned char>(ours.pixels[i]) -
                             static_cast<unsigned char>(by_libvips->pixels[i]));
    EXPECT_LT(difference / static_cast<double>(ours.pixels.size()), 4.0) << c.width << "x" << c.height;
  }
}

// libvips' own reduction of an untagged image in sRGB, as the codec asks it, on as many workers as it likes.
std::string reduced_by_libvips(const std::string& data, int side, int quality, int workers = 1) {
  const int before = vips_concurrency_get();
  vips_concurrency_set(workers);
  VipsImage* image = nullptr;
  void* buffer = nullptr;
  std::size_t length = 0;
  std::string bytes;
  VipsImage* srgb = nullptr;
  if (vips_thumbnail_buffer(const_cast<char*>(data.data()), data.size(), &image, side, "height", side, "size",
                            VIPS_SIZE_DOWN, "option_string", "fail_on=error", nullptr) == 0 &&
      vips_colourspace(image, &srgb, VIPS_INTERPRETATION_sRGB, nullptr) == 0 &&
      vips_jpegsave_buffer(srgb, &buffer, &length, "Q", quality, "strip", TRUE, nullptr) == 0) {
    bytes.assign(static_cast<const char*>(buffer), length);
    g_free(buffer);
  }
  if (srgb != nullptr) g_object_unref(srgb);
  if (image != nullptr) g_object_unref(image);
  vips_concurrency_set(before);
  return bytes;
}

// A JPEG of `data`'s pixels saved again by libvips with the options given (e.g. "interlace", TRUE).
template <class... Options>
std::string saved_again(const std::string& data, Options... options) {
  VipsImage* image = vips_image_new_from_buffer(data.data(), data.size(), "", nullptr);
  void* buffer = nullptr;
  std::size_t length = 0;
  std::string bytes;
  if (image != nullptr && vips_jpegsave_buffer(image, &buffer, &length, options..., nullptr) == 0) {
    bytes.assign(static_cast<const char*>(buffer), length);
    g_free(buffer);
  }
  if (image != nullptr) g_object_unref(image);
  return bytes;
}

// An image is named by the digest of its large size's bytes: a cover kept at its size must come out of the
// plain JPEGs' road exactly as libvips writes it, or the same cover would get another name.
TEST(VipsImageCodec, KeepsAPlainJpegAtItsSizeInLibvipsOwnBytes) {
  std::vector<std::pair<std::string, std::string>> cases;
  const std::vector<std::string> covers = testing::photo_jpegs(100, 240, 320, 85);
  for (std::size_t c = 0; c < covers.size(); ++c) cases.emplace_back("cover " + std::to_string(c), covers[c]);
  const std::string photo = testing::photo_jpeg(333, 500, 90, 2);
  VipsImage* grey = nullptr;
  void* buffer = nullptr;
  std::size_t length = 0;
  VipsImage* colour = vips_image_new_from_buffer(photo.data(), photo.size(), "", nullptr);
  ASSERT_TRUE(colour != nullptr);
  ASSERT_EQ(vips_colourspace(colour, &grey, VIPS_INTERPRETATION_B_W, nullptr), 0);
  ASSERT_EQ(vips_jpegsave_buffer(grey, &buffer, &length, "Q", 80, nullptr), 0);
  cases.emplace_back("grey", std::string(static_cast<const char*>(buffer), length));
  g_free(buffer);
  g_object_unref(grey);
  g_object_unref(colour);
  cases.emplace_back("a photo at 4:4:4", photo);
  cases.emplace_back("progressive", saved_again(photo, "Q", 85, "interlace", TRUE));
  cases.emplace_back("with a density in inches", saved_again(photo, "Q", 85));
  cases.emplace_back("upright by its EXIF block", testing::halves_jpeg(300, 200, 1));
  cases.emplace_back("odd sides", testing::photo_jpeg(17, 3, 85, 3));
  VipsImageCodec codec;
  for (const double quality : {0.75, 0.85, 0.9, 0.95}) {
    for (const auto& [what, data] : cases) {
      const auto ours = codec.reduced(data, 2048, quality);
      ASSERT_TRUE(ours) << what;
      const std::string theirs = reduced_by_libvips(data, 2048, static_cast<int>(quality * 100 + 0.5));
      ASSERT_FALSE(theirs.empty()) << what;
      EXPECT_TRUE(*ours == theirs) << what << " at " << quality << ": " << ours->size() << " bytes against "
                                   << theirs.size();
    }
  }
}

// The thumbnail of a large size asked right after it, as an image is prepared, starts from the large's
// pixels rather than its bytes decoded again, where decoding would not shrink them: it stays as near
// libvips' reduction of those bytes, and a reduction in between sends the bytes down their own road.
TEST(VipsImageCodec, AThumbnailAskedRightAfterItsLargeSizeStartsFromItsPixels) {
  VipsImageCodec codec;
  const auto on_a_thread_of_its_own = [&](const std::string& data) {
    std::optional<std::string> made;
    std::thread([&] { made = codec.reduced(data, 256, 0.75); }).join();
    return made;
  };
  for (const auto& [width, height, from_pixels] :
       {std::tuple{240, 320, true}, std::tuple{1100, 100, false}}) {
    const std::string photo = testing::photo_jpeg(width, height, 90, 1);
    const auto large = codec.reduced(photo, 2048, 0.85);
    ASSERT_TRUE(large);
    const auto thumbnail = codec.reduced(*large, 256, 0.75);
    const auto decoded_again = on_a_thread_of_its_own(*large);
    ASSERT_TRUE(thumbnail && decoded_again);
    EXPECT_EQ(*thumbnail != *decoded_again, from_pixels) << width;

    VipsImage* image = nullptr;
    void* buffer = nullptr;
    std::size_t length = 0;
    ASSERT_EQ(vips_thumbnail_buffer(const_cast<char*>(large->data()), large->size(), &image, 256, "height",
                                    256, "size", VIPS_SIZE_DOWN, nullptr),
              0);
    ASSERT_EQ(vips_jpegsave_buffer(image, &buffer, &length, "Q", 75, "strip", TRUE, nullptr), 0);
    g_object_unref(image);
    const auto by_libvips = decoded(std::string(static_cast<const char*>(buffer), length));
    g_free(buffer);
    const auto ours = decoded(*thumbnail);
    ASSERT_TRUE(by_libvips && ours);
    ASSERT_EQ(std::pair(ours->width, ours->height), std::pair(by_libvips->width, by_libvips->height));
    double difference = 0;
    for (std::size_t i = 0; i < ours->pixels.size(); ++i)
      difference += std::abs(static_cast<unsigned char>(ours->pixels[i]) -
                             static_cast<unsigned char>(by_libvips->pixels[i]));
    EXPECT_LT(difference / static_cast<double>(ours->pixels.size()), 4.0) << width;

    ASSERT_TRUE(codec.reduced(testing::photo_jpeg(100, 80), 256, 0.75));
    EXPECT_EQ(codec.reduced(*large, 256, 0.75), decoded_again) << width;
  }
}

TEST(VipsImageCodec, EncodesAtTheQualityAsked) {
  std::string photo = testing::photo_jpeg(800, 600);
  VipsImageCodec codec;
  auto low = codec.reduced(photo, 2048, 0.3);
  auto high = codec.reduced(photo, 2048, 0.95);
  ASSERT_TRUE(low && high);
  EXPECT_LT(low->size() * 2, high->size());
}

TEST(VipsImageCodec, ReadsNothingFromWhatNoPhotoDecoderReads) {
  std::string photo = testing::photo_jpeg(400, 300);
  std::string noise(4096, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 7919 % 251);
  struct Case {
    const char* what;
    std::string data;
  };
  const Case cases[] = {
      {"nothing", ""},
      {"a text", "Title;Author\nDune;Frank Herbert\n"},
      {"a matrix text", "2 2\n1 2\n3 4\n"},
      {"noise", noise},
      {"a truncated JPEG", photo.substr(0, photo.size() / 2)},
      {"a JPEG header alone", photo.substr(0, 200)},
      {"an SVG",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10"/></svg>)"},
      {"a PNG claiming 60000 x 60000 pixels", testing::png_header_only(60000, 60000)},
      {"a PNG claiming 1 x 4000000000 pixels", testing::png_header_only(1, 4'000'000'000u)},
  };
  VipsImageCodec codec;
  for (const Case& c : cases) EXPECT_FALSE(codec.reduced(c.data, 2048, 0.85)) << c.what;
}

TEST(VipsImageCodec, RefusesImagesOfMorePixelsThanItsLimitAndSaysSo) {
  std::string photo = testing::photo_jpeg(100, 100);
  EXPECT_FALSE(VipsImageCodec(9999).reduced(photo, 256, 0.75));
  EXPECT_TRUE(VipsImageCodec(9999).too_large(photo));
  EXPECT_TRUE(VipsImageCodec(10000).reduced(photo, 256, 0.75));
  EXPECT_FALSE(VipsImageCodec(10000).too_large(photo));
  // What is no image, or no image the codec reads, is not too large: it is no image.
  VipsImageCodec codec;
  EXPECT_TRUE(codec.too_large(testing::png_first_row_only(30000, 30000)));
  EXPECT_FALSE(codec.too_large(testing::png_first_row_only(100, 100)));
  EXPECT_FALSE(codec.too_large(testing::png_header_only(1, 4'000'000'000u)));
  EXPECT_FALSE(codec.too_large(std::string(100, 'x')));
  EXPECT_FALSE(codec.too_large(""));
}

// Small images are reduced on one worker of libvips, and must come out as they did on many.
TEST(VipsImageCodec, GivesTheBytesOfAReductionOnManyWorkers) {
  struct Case {
    const char* what;
    std::string data;
    std::uint32_t side;
  };
  // Turned by their EXIF orientation, so that libvips reduces them, not the plain JPEGs' shorter road.
  const Case cases[] = {
      {"a cover kept at its size", testing::halves_jpeg(240, 320, 6), 2048},
      {"a cover reduced", testing::halves_jpeg(320, 240, 6), 256},
      {"an image of as many pixels as one worker takes", testing::halves_jpeg(1024, 1024, 6), 2048},
      {"a larger image, reduced on many", testing::halves_jpeg(1600, 1200, 6), 1024},
  };
  VipsImageCodec codec;
  for (const Case& c : cases) {
    auto bytes = codec.reduced(c.data, c.side, 0.8);
    ASSERT_TRUE(bytes) << c.what;
    const std::string many = reduced_by_libvips(c.data, static_cast<int>(c.side), 80, 8);
    ASSERT_FALSE(many.empty()) << c.what;
    EXPECT_TRUE(*bytes == many) << c.what;
  }
}

TEST(VipsImageCodec, ReadsHeic) {
  auto heic = testing::heic(320, 240);
  if (!heic) GTEST_SKIP() << "the installed libvips writes no HEIC";
  Decoded image = reduced(*heic, 256);
  EXPECT_EQ(image.width, 256);
  EXPECT_EQ(image.height, 192);
}

// liborc, which libvips runs its reductions through when it may, corrupts its own code list when one
// reduction frees its program while another compiles: the codec keeps it off from its start.
TEST(VipsImageCodec, RunsNoCompiledCodeOfLiborc) {
  VipsImageCodec codec;
  ASSERT_TRUE(codec.reduced(testing::photo_jpeg(240, 320, 85), 256, 0.75));
  EXPECT_FALSE(vips_vector_isenabled());
}

TEST(VipsImageCodec, ServesSeveralThreadsAtOnce) {
  const std::string photo = testing::photo_jpeg(640, 480);
  VipsImageCodec codec;
  std::vector<std::optional<std::string>> results(8);
  std::vector<std::thread> threads;
  for (auto& result : results) {
    threads.emplace_back([&] { result = codec.reduced(photo, 256, 0.75); });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) {
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, *results.front());
  }
}

}  // namespace
}  // namespace quillex::core_services
