// A secret's text (a key written as hex, a file or a line that holds one) that wipes
// itself: when destroyed, when moved from, when given another text, and when it grows into
// a larger room (the old room is wiped before it is freed), so that no copy is left behind
// in freed memory. It is move-only, so that a copy is always written out.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace kavro::secret {

class Text {
 public:
  Text() = default;
  explicit Text(std::string_view text);
  // Takes the other's room; the other is left empty.
  Text(Text&& other) noexcept;
  Text& operator=(Text&& other) noexcept;
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  ~Text();

  std::string_view view() const { return {room_.get(), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // For reading into: size() characters.
  char* data() { return room_.get(); }

  // Room for `capacity` characters, so that growing up to it moves nothing.
  void Reserve(std::size_t capacity);
  void Append(std::string_view more);
  void Append(char c) { Append(std::string_view(&c, 1)); }
  // Cut to `size` characters (what is cut is wiped), or grown with '\0's.
  void Resize(std::size_t size);

 private:
  // Wipes the room and frees it; the text is then empty.
  void Release();

  std::unique_ptr<char[]> room_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace kavro::secret
