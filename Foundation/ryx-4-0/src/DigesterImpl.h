// DigesterImpl.h — the implementation objects behind Ryx400::Digester and Ryx400::HMAC.
//
// States: 0 not started, 1 started, 2 data added. Construction starts the object (state 1);
// finish returns it to 0; update in state 0 and finish in state 0 are usage errors that leave
// the state unchanged. The OpenSSL context is borrowed from the digest pool for the object's
// whole life and given back (scrubbed) when it goes.
#pragma once

#include <cstdint>
#include <vector>

namespace Ryx400 {

class DigesterImpl {
public:
    explicit DigesterImpl(unsigned int digest);
    virtual ~DigesterImpl();
    DigesterImpl(const DigesterImpl&) = delete;
    DigesterImpl& operator=(const DigesterImpl&) = delete;

    void init();
    void update(const unsigned char* data, unsigned int length);
    unsigned int finish(unsigned char* output, unsigned int capacity);
    unsigned int digestSize() const { return size_; }

protected:
    /// For HMACImpl: a context of the given kit type and algorithm, not yet started.
    DigesterImpl(unsigned int digest, int kitType, int kitAlgorithm);

    virtual void start();
    virtual void addData(const unsigned char* data, unsigned int length);
    virtual unsigned int produceOutput(unsigned char* output, unsigned int capacity);

    void* context_ = nullptr;
    int kitType_;

private:
    unsigned int size_;
    int state_ = 0;
};

class HMACImpl : public DigesterImpl {
public:
    HMACImpl(const unsigned char* key, unsigned int keyLength, unsigned int digest);
    ~HMACImpl() override;

protected:
    void start() override;
    void addData(const unsigned char* data, unsigned int length) override;
    unsigned int produceOutput(unsigned char* output, unsigned int capacity) override;

private:
    std::vector<unsigned char> key_;  // wiped when the object goes
};

}  // namespace Ryx400
