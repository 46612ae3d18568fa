// The news downloads: the blog's manifest (JSON) and its RSS feed (XML), both from the network. Any bytes
// give an address or none and a list of at most five posts, never a crash, a long wait or an entity expanded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "blog/blog.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillex::blog;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto posts = blog_posts(bytes);
  if (posts.size() > kListedPosts) std::abort();
  for (const BlogPost& post : posts)
    if (post.title.empty() || post.link.empty() || (post.day && post.day->size() < 10)) std::abort();
  (void)blog_feed_address("https://news.quillex.app", bytes, "fr");
  (void)day_of(bytes);
  (void)blog_novelty(std::string(bytes), std::string("https://news.quillex.app/p/1"));
  return 0;
}
