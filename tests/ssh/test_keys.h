// Throw-away keys made with ssh-keygen for the host-key tests, with ssh-keygen's MD5 fingerprints.
#pragma once

namespace qs::ssh::test {

inline constexpr const char *kRsaPrivatePem = R"(-----BEGIN RSA PRIVATE KEY-----
MIICXgIBAAKBgQDGoDQj5Zrem9uovXHlgnFYXIMv0Z/grRtXeShnLzQUxZU/d4Zp
ZmaGbXcHUXvdQJbyn2CeU4kFQKxigOTYaJR/n13uxMmnPvQDSDSjlHfKhZY/z+tO
Dy8Jjn8E8w56oV02F7k83jN1jMhww4m88UJq9Ab8sRUFQswD1ReTL6hAwwIDAQAB
AoGBALMnPOBD8PRo0C/a8Ch7B5EToKA5C2Ozv72eYnrvcKJrtLqSLIJVApStl3ba
YEaoQ36Dkro7zpMWSmZuq/smGQmMUqMbOJd/L96UUrvLlwG3onJOk/wBIo4GEs/S
tIqEfdygKqCYIjnxfGwhWLxd/WXF9UftgREq641eiiQycBGBAkEA7xJElg+z3Zje
VjWFJ4OV42iZK03R+xDNT2pKdBwOL/l7skNWOddYaKfqM10Hr6IoFoj9Ryq3OJcr
MrqeAqbTWQJBANSww7nZXOnLi8G6lp7DTAaHsA/0yBrGwfFmmzihkldeY0UatYlb
uUZmLLNsXOEyw2M/XeGuuCTCcY2T3CQ4vXsCQQDtwhQ1zQ4LTxGnWPjA0GuLyyWx
XGZ9MzuMRGAhUxmE+q/bHH6vbYv+ISiYxmdzc2g86SZC1ad7/1M100R7zJ+ZAkBV
m+y8QrR2WnqfeMYlk0BnpHgGhCWDOZtY2k8CJW6tAg39A7osVqIlpvy5H5XnAzLI
IPpd26C9ExL3xJsobTo/AkEA1/n8i/1Y/SHOpdweuV83bu4Ge305SoZY/Bg76HAq
vpb4Z6/3RFYxsvab8a3HxrKx98SlIPL6zBk+HTQ6f3uSnQ==
-----END RSA PRIVATE KEY-----)";

inline constexpr const char *kDsaPrivatePem = R"(-----BEGIN DSA PRIVATE KEY-----
MIIBugIBAAKBgQDGcJxWDIbvefUNy1KjJf5r80CmQgAXxq4z5QJiJRla4CXlPU3w
sipOUzUWehlsazi5AmIXBV6nIfSq5rjzM4Y94P+APFNF5bGjRuCq2i/Id0AhmSDB
K1YalYWaFtk3gxzXK1MtkXCXq2saKZlGI4X2iCi9w+21jkaNShBVOfWiowIVAMde
VUW7lZ58nprZuZzwL9qvgtcXAoGARHhyffiDikgkMXCbbL/Al7WjoHXTF4FuZllC
h+kyG44uXd22x1/1UJgmU6oYfu7h6ysirILQoFjajuLWSuqQvHk1zC9AW2hgppbo
oGlGmvXIWFCM6JtDF2TosJJyjTWiJg/YPwBYKI6gAHzL5t8mrGykxDq3OK/A3JSy
LRSDiCUCgYApd6DjtSkz5u8Gp3muo6qASZLXlvadedtFbeb1XAiKU/pWIU9d6TCo
Ig09aUZOBPk/mwyb14KFtH95qiWbwSApdDsEzLmbNu1EsHcopTrewvrT5O48cX3E
zarjxAHLJ4XIpFnn8L2lvKsEgAFigN8Zryf8GK0JM+C1CE37SycPMAIUYsoNJ+UI
eXIRzgNRYzUnih7KGps=
-----END DSA PRIVATE KEY-----)";

inline constexpr const char *kRsaPublicBase64 =
    "AAAAB3NzaC1yc2EAAAADAQABAAAAgQDGoDQj5Zrem9uovXHlgnFYXIMv0Z/grRtXeShnLzQUxZU/"
    "d4ZpZmaGbXcHUXvdQJbyn2CeU4kFQKxigOTYaJR/n13uxMmnPvQDSDSjlHfKhZY/"
    "z+tODy8Jjn8E8w56oV02F7k83jN1jMhww4m88UJq9Ab8sRUFQswD1ReTL6hAww==";
inline constexpr const char *kDsaPublicBase64 =
    "AAAAB3NzaC1kc3MAAACBAMZwnFYMhu959Q3LUqMl/mvzQKZCABfGrjPlAmIlGVrgJeU9TfCyKk5TNRZ6GWxrOLkCYhcFXqch9KrmuPMzhj3g/"
    "4A8U0XlsaNG4KraL8h3QCGZIMErVhqVhZoW2TeDHNcrUy2RcJeraxopmUYjhfaIKL3D7bWORo1KEFU59aKjAAAAFQDHXlVFu5WefJ6a2bmc8C/"
    "ar4LXFwAAAIBEeHJ9+IOKSCQxcJtsv8CXtaOgddMXgW5mWUKH6TIbji5d3bbHX/"
    "VQmCZTqhh+7uHrKyKsgtCgWNqO4tZK6pC8eTXML0BbaGCmluigaUaa9chYUIzom0MXZOiwknKNNaImD9g/"
    "AFgojqAAfMvm3yasbKTEOrc4r8DclLItFIOIJQAAAIApd6DjtSkz5u8Gp3muo6qASZLXlvadedtFbeb1XAiKU/pWIU9d6TCoIg09aUZOBPk/"
    "mwyb14KFtH95qiWbwSApdDsEzLmbNu1EsHcopTrewvrT5O48cX3EzarjxAHLJ4XIpFnn8L2lvKsEgAFigN8Zryf8GK0JM+C1CE37SycPMA==";
inline constexpr const char *kRsaFingerprint = "ssh-rsa 1024 42:5b:ea:5c:ef:bf:f5:bc:66:3a:ac:0f:0b:a8:9f:53";
inline constexpr const char *kDsaFingerprint = "ssh-dss 1024 30:8e:aa:13:36:14:ec:d2:8b:28:4c:4b:07:a9:08:53";

}  // namespace qs::ssh::test
