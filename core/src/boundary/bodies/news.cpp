// The entry points of the news feed and of the usage count: each lifts its arguments into the module's own
// values, calls the module and lowers the result.
#include "blog/blog.hpp"
#include "boundary/generated/bodies.hpp"
#include "usage/usage.hpp"

namespace quillex::boundary::bodies {
namespace {

// A view without a copy: the manifest or feed must stay alive while the module reads it, which the
// by-value parameters ensure.
std::string_view news_bytes(const Bytes& data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

}  // namespace

// The memory goes in and a new one comes out beside the url. Nothing is stored here, so the caller
// must keep the returned memory and pass it in next time.
UsageNext usage_next(UsageMemory memory, UsageContext context, bool enabled, std::string address) {
  usage::UsageNext next =
      usage::usage_next({std::move(memory.id), std::move(memory.since), std::move(memory.sent_day)},
                        {std::move(context.app_version), std::move(context.os_version),
                         std::move(context.locale), std::move(context.features)},
                        enabled, address);
  return {{std::move(next.memory.id), std::move(next.memory.since), std::move(next.memory.sent_day)},
          std::move(next.url)};
}

std::string blog_manifest_address(std::string blog) { return blog::blog_manifest_address(blog); }

std::optional<std::string> blog_feed_address(std::string blog, Bytes manifest, std::string language) {
  return blog::blog_feed_address(blog, news_bytes(manifest), language);
}

// The posts keep the module's order, and a feed that yields none gives an empty list, not an
// error.
std::vector<BlogPost> blog_posts(Bytes feed) {
  std::vector<BlogPost> lowered;
  for (blog::BlogPost& post : blog::blog_posts(news_bytes(feed)))
    lowered.push_back(
        {std::move(post.title), std::move(post.link), std::move(post.opened), std::move(post.day)});
  return lowered;
}

// Missing values reach the module as nullopt. NewPost leaves the switch, so it is also the answer
// for a value outside the listed cases.
BlogNovelty blog_novelty(std::optional<std::string> newest, std::optional<std::string> last_seen) {
  switch (blog::blog_novelty(newest, last_seen)) {
    case blog::BlogNovelty::Seen:
      return BlogNovelty::Seen;
    case blog::BlogNovelty::FirstRun:
      return BlogNovelty::FirstRun;
    case blog::BlogNovelty::NewPost:
      break;
  }
  return BlogNovelty::NewPost;
}

}  // namespace quillex::boundary::bodies
