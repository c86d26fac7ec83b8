/*
 * Holds secret characters in a single heap room that is wiped over its whole capacity before it is
 * freed. Append and Resize grow through Reserve, which copies into a new room and lets Release
 * clear the old one.
 */
#include "common/secret/Text.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

#include "common/secret/Wipe.h"

namespace kavro::secret {
namespace {

std::span<std::uint8_t> Bytes(char* start, std::size_t size) {
  return {reinterpret_cast<std::uint8_t*>(start), size};
}

}  // namespace

Text::Text(std::string_view text) {
  Append(text);
}

Text::Text(Text&& other) noexcept
    : room_(std::move(other.room_)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    Release();
    room_ = std::move(other.room_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

Text::~Text() {
  Release();
}

void Text::Reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  auto room = std::make_unique<char[]>(capacity);
  std::copy_n(room_.get(), size_, room.get());
  // Release sets size_ to 0, so the size is kept aside first.
  const std::size_t size = size_;
  Release();
  room_ = std::move(room);
  size_ = size;
  capacity_ = capacity;
}

void Text::Append(std::string_view more) {
  if (more.empty()) return;
  // Doubling keeps repeated appends cheap: 30 characters in a room of 32 plus 5 more gives max(35,
  // 64) = 64.
  if (size_ + more.size() > capacity_) Reserve(std::max(size_ + more.size(), 2 * capacity_));
  std::copy(more.begin(), more.end(), room_.get() + size_);
  size_ += more.size();
}

void Text::Resize(std::size_t size) {
  if (size < size_) {
    Wipe(Bytes(room_.get() + size, size_ - size));
  } else if (size > size_) {
    Reserve(size);
    std::fill(room_.get() + size_, room_.get() + size, '\0');
  }
  size_ = size;
}

void Text::Release() {
  if (room_) {
    Wipe(Bytes(room_.get(), capacity_));
    Released(Bytes(room_.get(), capacity_));
  }
  room_.reset();
  size_ = capacity_ = 0;
}

}  // namespace kavro::secret
