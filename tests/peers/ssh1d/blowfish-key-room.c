/* Preloaded into Debian's ssh1 by check-with-ssh1.sh. That client builds its SSH-1 Blowfish cipher as a
 * new cipher method borrowing the init and do_cipher of OpenSSL's Blowfish, but under OpenSSL 3 it never
 * reserves the per-context room those functions keep the key schedule in, so the key set-up writes
 * through a null pointer. This reserves Blowfish's own context size when the borrowed init is set; the
 * client's cipher logic (its SSH-1 byte order, CBC, CRC) is left entirely its own. */
#define _GNU_SOURCE
#define OPENSSL_SUPPRESS_DEPRECATED
#include <dlfcn.h>
#include <openssl/evp.h>

typedef int (*cipher_init)(EVP_CIPHER_CTX *, const unsigned char *, const unsigned char *, int);

int EVP_CIPHER_meth_set_init(EVP_CIPHER *cipher, cipher_init init) {
  int (*set_init)(EVP_CIPHER *, cipher_init) =
      (int (*)(EVP_CIPHER *, cipher_init))dlsym(RTLD_NEXT, "EVP_CIPHER_meth_set_init");
  if (set_init == NULL || !set_init(cipher, init))
    return 0;
  const EVP_CIPHER *blowfish = EVP_bf_cbc();
  if (init == EVP_CIPHER_meth_get_init(blowfish) && EVP_CIPHER_impl_ctx_size(cipher) == 0)
    return EVP_CIPHER_meth_set_impl_ctx_size(cipher, EVP_CIPHER_impl_ctx_size(blowfish));
  return 1;
}
