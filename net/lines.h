#pragma once
// The words network play ends with or refuses with, written once: a player and a watcher
// that end for one reason say the same.

#include <cstdint>
#include <string>
#include <string_view>

#include "net/protocol.h"

namespace quorvex::net {

// When the link goes quiet.
inline constexpr std::string_view kConnectionLost = "the connection was lost";
inline constexpr std::string_view kOtherPlayerLeft = "the other player left";
// When the two games have parted ways at `tick`.
std::string disagreement_text(std::int64_t tick);
// Why a host refused, in words.
std::string refusal_text(RefuseReason reason);
// Why a host let a watcher go, as the watcher says it.
std::string dropped_text(DropReason reason);

}  // namespace quorvex::net
