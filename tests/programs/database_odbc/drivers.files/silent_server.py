# A server on 127.0.0.1 that takes one connection and never answers: it
# listens before it returns, then waits in the background until the client
# goes (at most 20 seconds).
import os
import signal
import socket
import sys

server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", int(sys.argv[1])))
server.listen(1)
if os.fork():
    sys.exit(0)
os.setsid()
signal.alarm(20)
client, _ = server.accept()
while client.recv(4096):
    pass
