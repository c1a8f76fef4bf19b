# Loopback ports of the local test servers (sourced). Each can be overridden from the environment.
: "${QS_PEER_TIME_PORT:=10037}"     # RFC 868 time, UDP and TCP (xinetd built-in)
: "${QS_PEER_ECHO_PORT:=10007}"     # echo, TCP (xinetd built-in)
: "${QS_PEER_DISCARD_PORT:=10009}"  # discard, TCP and UDP: accepts and never answers
: "${QS_PEER_DAYTIME_PORT:=10013}"  # daytime, TCP: sends one line and closes
: "${QS_PEER_CHARGEN_PORT:=10019}"  # chargen, TCP: sends without end
: "${QS_PEER_DNS_PORT:=10053}"      # DNS, UDP and TCP (NSD serving the test zones)
: "${QS_PEER_BIND_PORT:=10054}"     # DNS, UDP and TCP (BIND serving the same zones)
export QS_PEER_TIME_PORT QS_PEER_ECHO_PORT QS_PEER_DISCARD_PORT QS_PEER_DAYTIME_PORT QS_PEER_CHARGEN_PORT
export QS_PEER_DNS_PORT QS_PEER_BIND_PORT
: "${QS_PEER_SSH_PORT:=10022}"         # SSH-2, OpenSSH sshd with the legacy algorithms enabled
: "${QS_PEER_LSH_PORT:=10023}"         # SSH-2, GNU lshd (blowfish-cbc, arcfour, zlib)
: "${QS_PEER_DROPBEAR_PORT:=10024}"    # SSH-2, dropbear with its default algorithms
: "${QS_PEER_SSH_STOCK_PORT:=10025}"   # SSH-2, OpenSSH sshd with Debian's default configuration
: "${QS_PEER_SSH1_PORT:=10026}"        # SSH-1, the scripted qs_ssh1d (password login, /bin/sh)
export QS_PEER_SSH1_PORT
: "${QS_PEER_HTTP_PROXY_PORT:=10080}"  # HTTP CONNECT proxy (tinyproxy), no authorization
: "${QS_PEER_HTTP_PROXY_AUTH_PORT:=10081}"  # HTTP CONNECT proxy (tinyproxy), Basic authorization
export QS_PEER_SSH_PORT QS_PEER_LSH_PORT QS_PEER_DROPBEAR_PORT QS_PEER_SSH_STOCK_PORT QS_PEER_HTTP_PROXY_PORT QS_PEER_HTTP_PROXY_AUTH_PORT
# Accounts and settings the peers are started with.
: "${QS_PEER_SSH_USER:=sshtest}"             # system user for sshd, lshd and dropbear (password logins)
: "${QS_PEER_SSH_PASSWORD:=sshtest-pw}"
: "${QS_PEER_SSH_KEYONLY_USER:=sshkeyonly}"   # a name sshd offers public keys only (no such system user)
: "${QS_PEER_SSH_REKEY_LIMIT:=64K}"          # sshd's RekeyLimit (data per direction before it re-keys)
: "${QS_PEER_HTTP_PROXY_USER:=proxytest}"    # Basic authorization of the second proxy port
: "${QS_PEER_HTTP_PROXY_PASSWORD:=proxytest-pw}"
# The private network namespace (start-netns.sh): an address that exists only inside it, where a second
# sshd listens and the proxies' upstream connections go, so targets there are not local to the client.
: "${QS_PEER_NETNS_ADDRESS:=10.77.0.2}"
export QS_PEER_SSH_USER QS_PEER_SSH_PASSWORD QS_PEER_SSH_KEYONLY_USER QS_PEER_SSH_REKEY_LIMIT QS_PEER_HTTP_PROXY_USER
export QS_PEER_HTTP_PROXY_PASSWORD QS_PEER_NETNS_ADDRESS
: "${QS_PEER_FINGER_PORT:=10079}"        # finger, netkit in.fingerd under xinetd (user fingertest)
: "${QS_PEER_WHOIS_PORT:=10043}"         # whois, a scripted RFC 3912 responder under xinetd
: "${QS_PEER_WHOIS_REFER_PORT:=10044}"   # whois, the same responder holding the referral target's records
export QS_PEER_FINGER_PORT QS_PEER_WHOIS_PORT QS_PEER_WHOIS_REFER_PORT
: "${QS_PEER_REXEC_PORT:=10512}"    # rexec, netkit in.rexecd under xinetd
: "${QS_PEER_RLOGIN_PORT:=10513}"   # rlogin, netkit in.rlogind under xinetd
: "${QS_PEER_RSH_PORT:=10514}"      # rsh, netkit in.rshd -a under xinetd
: "${QS_PEER_RSH_USER:=rshtest}"           # trusted from root on this host through ~/.rhosts
: "${QS_PEER_RSH_PASSWORD:=rshtest-pw}"
: "${QS_PEER_RSH_USER2:=rshtest2}"         # no ~/.rhosts: rlogin asks for the password
: "${QS_PEER_RSH_PASSWORD2:=rshtest2-pw}"
export QS_PEER_REXEC_PORT QS_PEER_RLOGIN_PORT QS_PEER_RSH_PORT QS_PEER_RSH_USER QS_PEER_RSH_PASSWORD
export QS_PEER_RSH_USER2 QS_PEER_RSH_PASSWORD2
: "${QS_PEER_GOPHER_PORT:=10070}"    # gopher, Gophernicus under xinetd (gopher-content.sh's files)
: "${QS_PEER_PYGOPHER_PORT:=10071}"  # gopher, PyGopherd serving the same files
export QS_PEER_GOPHER_PORT QS_PEER_PYGOPHER_PORT
: "${QS_PEER_DISPLAY:=:77}"              # X11 display of the virtual X server (Xvfb) for the terminal window
export QS_PEER_DISPLAY
: "${QS_PEER_NNTP_PORT:=10119}"    # NNTP, INN (innd handing readers to nnrpd; STARTTLS, AUTHINFO)
: "${QS_PEER_NNTPS_PORT:=10563}"   # NNTPS, INN's nnrpd with TLS from the first byte
: "${QS_PEER_NNTP_USER:=nntptest}"          # ckpasswd login of the INN peer
: "${QS_PEER_NNTP_PASSWORD:=nntptest-pw}"
export QS_PEER_NNTP_PORT QS_PEER_NNTPS_PORT QS_PEER_NNTP_USER QS_PEER_NNTP_PASSWORD
: "${QS_PEER_NNTPS_LOGGED_PORT:=10564}"  # NNTPS, a second nnrpd whose syslog lines go to a file
: "${QS_PEER_NNTP_TRANSIT_PORT:=10120}"  # NNTP, a second INN whose innd greets 127.0.0.1 in transit mode
export QS_PEER_NNTPS_LOGGED_PORT QS_PEER_NNTP_TRANSIT_PORT
: "${QS_PEER_IMAP_PORT:=10143}"          # IMAP, Dovecot: plain and STARTTLS, LOGIN allowed in clear
: "${QS_PEER_IMAPS_PORT:=10993}"         # IMAP, the same Dovecot with TLS from the first byte
: "${QS_PEER_IMAP_STRICT_PORT:=10144}"   # IMAP, a second Dovecot with disable_plaintext_auth = yes (STARTTLS)
: "${QS_PEER_IMAPS_STRICT_PORT:=10994}"  # IMAP, the strict Dovecot with TLS from the first byte
: "${QS_PEER_IMAP_USER:=imaptest}"       # its passwd-file user (a system user owns the Maildir)
: "${QS_PEER_IMAP_PASSWORD:=imaptest-pw}"
export QS_PEER_IMAP_PORT QS_PEER_IMAPS_PORT QS_PEER_IMAP_STRICT_PORT QS_PEER_IMAPS_STRICT_PORT QS_PEER_IMAP_USER
export QS_PEER_IMAP_PASSWORD
: "${QS_PEER_IMAP_SECOND_USER:=imapsecond}"  # a second passwd-file user, with the same password
export QS_PEER_IMAP_SECOND_USER
