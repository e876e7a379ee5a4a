// What a TokenStore holds, read to the end from a test (QCoro::waitFor): for tests that check
// what a sign-in, a save or an erase left behind.
#pragma once

#include "core/auth/OAuthTokens.h"
#include "core/auth/TokenStore.h"
#include "core/config/Result.h"

#include <QCoroTask>
#include <optional>

namespace StoredTokens {

// QCoro::waitFor needs a result it can make empty first.
inline QCoro::Task<std::optional<Result<std::optional<OAuthTokens>>>> loadTask(TokenStore* store)
{
    auto loaded = co_await store->load();
    co_return loaded;
}

inline Result<std::optional<OAuthTokens>> load(TokenStore& store)
{
    return *QCoro::waitFor(loadTask(&store));
}

} // namespace StoredTokens
