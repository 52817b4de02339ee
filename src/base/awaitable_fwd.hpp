#pragma once
// asio's coroutine type, declared only: a header that declares coroutines needs none of
// asio's own headers, which come to about a hundred thousand lines once preprocessed and
// would reach every file that includes it. A file that defines or awaits a coroutine
// includes <asio/awaitable.hpp> itself.

namespace asio {
class any_io_executor;
template <typename T, typename Executor>
class awaitable;
}  // namespace asio

namespace tessarin {

/// `asio::awaitable<T>`, the type of the program's tasks.
template <class T>
using Awaitable = asio::awaitable<T, asio::any_io_executor>;

}  // namespace tessarin
