// ManifestSavepointScope.h — one named transaction point (SQL savepoint) around a manifest write.
#pragma once

#include <memory>
#include <string>

class IManifestDB;

/// Opens the transaction point `name` on construction. Leaving the scope normally releases it;
/// leaving it by an exception first rolls the point back and then releases it, so a failed
/// operation leaves none of its rows behind (an outer point keeps what was written before it).
/// The destructor never throws: a failure to roll back or release is logged at Error.
class ManifestSavepointScope {
public:
    ManifestSavepointScope(std::shared_ptr<IManifestDB> manifest, std::wstring name);
    ~ManifestSavepointScope();
    ManifestSavepointScope(const ManifestSavepointScope&) = delete;
    ManifestSavepointScope& operator=(const ManifestSavepointScope&) = delete;

    /// Releases the point now and reports a failure: for the outermost point the release is
    /// what makes the writes durable, so a write that must not be taken for done calls this at
    /// its end. On failure the point's writes are rolled back and the exception passes on.
    void Release();

private:
    std::shared_ptr<IManifestDB> manifest_;
    std::wstring name_;
    int uncaughtAtEntry_;
    bool released_ = false;
};
