// The libvips codec handed to the core as the application's service: the core's entry point takes it by its
// handle and reaches it back through the codec's call table.
#include "QuillexCore/services/codec_service.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "QuillexCore/testing/sample_images.hpp"

namespace quillex::core_services {
namespace {

std::optional<bridge::Bytes> reduced_through_core(const std::string& data, std::uint32_t side) {
  bridge::ensureCoreInitialized();
  const std::uint64_t handle = bridge::FfiConverterTypeImageCodec::lower(std::make_shared<CodecService>());
  CallStatus status{0, {0, 0, nullptr}};
  ByteBuffer out = quillex_core_fn_method_imagecodec_reduced(
      handle, bridge::lower_buffer(bridge::Bytes(data.begin(), data.end())), side, 0.8, &status);
  EXPECT_EQ(status.code, 0);
  return bridge::lift_buffer<std::optional<bridge::Bytes>>(out);
}

TEST(CodecService, ReducesAPhotoAndReadsNothingFromOtherBytesThroughTheCore) {
  auto bytes = reduced_through_core(testing::photo_jpeg(800, 600), 200);
  ASSERT_TRUE(bytes);
  auto image = testing::decoded({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 200);
  EXPECT_EQ(image->height, 150);

  EXPECT_FALSE(reduced_through_core("not an image", 200));
  EXPECT_EQ(bridge::imageCodecHandles().size(), 0u);
}

}  // namespace
}  // namespace quillex::core_services
