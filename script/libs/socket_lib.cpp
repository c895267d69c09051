// receive2 and send2 for LuaSocket's TCP clients: like receive and send, but at most one read from the network into
// the object's buffer, or one send of at most 8192 bytes, reporting anything incomplete as "timeout" with the
// partial result. LuaSocket does not install its private structures, so the layout below is checked against each
// object before it is used.
#include "script/lua/script_modules.h"

#include <cstddef>
#include <cstdint>

#include "lua/lua_args.h"

namespace {

constexpr size_t kSocketBufferSize = 8192;
constexpr size_t kMaxSendChunk = 8192;
constexpr int kIoDone = 0;
constexpr int kIoClosed = -2;

struct SocketTimeout {
    double block;
    double total;
    double start;
};

using SocketSendFn = int (*)(void* ctx, const char* data, size_t count, size_t* sent, SocketTimeout* tm);
using SocketRecvFn = int (*)(void* ctx, char* data, size_t count, size_t* got, SocketTimeout* tm);
using SocketErrorFn = const char* (*)(void* ctx, int err);

struct SocketIo {
    void* ctx;
    SocketSendFn send;
    SocketRecvFn recv;
    SocketErrorFn error;
};

struct SocketBuffer {
    double birthday;
    size_t sent;
    size_t received;
    SocketIo* io;
    SocketTimeout* tm;
    size_t first;
    size_t last;
    char data[kSocketBufferSize];
};

struct TcpObject {
    int sock;
    SocketIo io;
    SocketBuffer buf;
    SocketTimeout tm;
};

}  // namespace

// LuaSocket's exported primitives: the ones a TCP object's io must point at, and the clock start.
extern "C" {
int socket_send(int* ps, const char* data, size_t count, size_t* sent, SocketTimeout* tm);
int socket_recv(int* ps, char* data, size_t count, size_t* got, SocketTimeout* tm);
const char* socket_ioerror(int* ps, int err);
SocketTimeout* timeout_markstart(SocketTimeout* tm);
}

namespace kelo {

namespace {

const char kClientClass[] = "tcp{client}";

TcpObject* checkTcpClient(lua_State* L) {
    void* object = luaL_testudata(L, 1, kClientClass);
    if (!object) luaL_argerror(L, 1, "tcp{client} expected");
    TcpObject* tcp = static_cast<TcpObject*>(object);
    bool matches = lua_rawlen(L, 1) >= offsetof(TcpObject, tm) + sizeof(SocketTimeout) && tcp->io.ctx == &tcp->sock &&
                   tcp->io.send == reinterpret_cast<SocketSendFn>(&socket_send) &&
                   tcp->io.recv == reinterpret_cast<SocketRecvFn>(&socket_recv) &&
                   tcp->io.error == reinterpret_cast<SocketErrorFn>(&socket_ioerror) && tcp->buf.io == &tcp->io &&
                   tcp->buf.tm == &tcp->tm && tcp->buf.first <= tcp->buf.last && tcp->buf.last <= kSocketBufferSize;
    if (!matches)
        luaL_error(L, "socket layout not supported: this LuaSocket build differs from the one receive2/send2 expect");
    return tcp;
}

enum class Pattern { Count, All, Line };

int receive2(lua_State* L) {
    TcpObject* tcp = checkTcpClient(L);
    Pattern pattern = Pattern::Line;
    lua_Integer count = 0;
    if (lua_type(L, 2) == LUA_TNUMBER) {
        pattern = Pattern::Count;
        count = saturateToInt64(lua_tonumber(L, 2));
    } else {
        const char* p = luaL_optstring(L, 2, "*l");
        if (p[0] == '*' && p[1] == 'l')
            pattern = Pattern::Line;
        else if (p[0] == '*' && p[1] == 'a')
            pattern = Pattern::All;
        else
            luaL_argerror(L, 2, "invalid receive pattern");
    }
    size_t prefixLength = 0;
    const char* prefix = luaL_optlstring(L, 3, "", &prefixLength);

    SocketBuffer* buf = &tcp->buf;
    timeout_markstart(buf->tm);
    // A count no larger than the prefix wants nothing more (and so does not wait for the network).
    size_t wanted = 0;
    if (pattern == Pattern::Count && count > 0 && static_cast<lua_Unsigned>(count) > prefixLength)
        wanted = static_cast<size_t>(count) - prefixLength;
    bool needsData = pattern != Pattern::Count || wanted > 0;

    int err = kIoDone;
    if (needsData && buf->first >= buf->last) {
        size_t got = 0;
        err = buf->io->recv(buf->io->ctx, buf->data, kSocketBufferSize, &got, buf->tm);
        buf->first = 0;
        buf->last = got <= kSocketBufferSize ? got : 0;
    }

    luaL_Buffer b;
    luaL_buffinit(L, &b);
    luaL_addlstring(&b, prefix, prefixLength);
    const char* data = buf->data + buf->first;
    size_t available = buf->last - buf->first;
    size_t taken = 0;
    bool complete = false;
    switch (pattern) {
        case Pattern::Count:
            taken = available < wanted ? available : wanted;
            luaL_addlstring(&b, data, taken);
            complete = taken == wanted;
            break;
        case Pattern::All:
            taken = available;
            luaL_addlstring(&b, data, taken);
            complete = err == kIoClosed;
            break;
        case Pattern::Line:
            while (taken < available) {
                char c = data[taken++];
                if (c == '\n') {
                    complete = true;
                    break;
                }
                if (c != '\r') luaL_addchar(&b, c);
            }
            break;
    }
    buf->first += taken;
    buf->received += taken;
    if (buf->first >= buf->last) buf->first = buf->last = 0;

    luaL_pushresult(&b);
    if (complete) {
        lua_pushnil(L);
        lua_pushnil(L);
        return 3;
    }
    const char* message = err != kIoDone ? buf->io->error(buf->io->ctx, err) : "timeout";
    lua_pushnil(L);
    lua_pushstring(L, message);
    lua_rotate(L, -3, 2);
    return 3;
}

int send2(lua_State* L) {
    TcpObject* tcp = checkTcpClient(L);
    size_t size = 0;
    const char* data = luaL_checklstring(L, 2, &size);
    int64_t i = saturateToInt64(luaL_optnumber(L, 3, 1));
    int64_t j = saturateToInt64(luaL_optnumber(L, 4, -1));
    const int64_t length = static_cast<int64_t>(size);
    if (i < 0) i = length + i + 1;
    if (j < 0) j = length + j + 1;
    if (i < 1) i = 1;
    if (j > length) j = length;

    SocketBuffer* buf = &tcp->buf;
    timeout_markstart(buf->tm);
    if (i > j) {
        lua_pushinteger(L, i - 1);
        lua_pushnil(L);
        lua_pushnil(L);
        return 3;
    }
    size_t remaining = static_cast<size_t>(j - i + 1);
    size_t chunk = remaining < kMaxSendChunk ? remaining : kMaxSendChunk;
    size_t sent = 0;
    int err = buf->io->send(buf->io->ctx, data + (i - 1), chunk, &sent, buf->tm);
    if (sent > chunk) sent = 0;
    buf->sent += sent;
    lua_Integer last = static_cast<lua_Integer>(i - 1) + static_cast<lua_Integer>(sent);
    if (err == kIoDone && sent == remaining) {
        lua_pushinteger(L, last);
        lua_pushnil(L);
        lua_pushnil(L);
        return 3;
    }
    lua_pushnil(L);
    lua_pushstring(L, err != kIoDone ? buf->io->error(buf->io->ctx, err) : "timeout");
    lua_pushinteger(L, last);
    return 3;
}

}  // namespace

int luaopen_socket_core_ex(lua_State* L) {
    luaopen_socket_core(L);
    // LuaSocket gives its classes a fresh method table on every opening, so the additions go in each time.
    if (luaL_getmetatable(L, kClientClass) != LUA_TTABLE)
        return luaL_error(L, "socket.core did not register %s", kClientClass);
    if (lua_getfield(L, -1, "__index") != LUA_TTABLE) return luaL_error(L, "%s has no method table", kClientClass);
    lua_pushcfunction(L, receive2);
    lua_setfield(L, -2, "receive2");
    lua_pushcfunction(L, send2);
    lua_setfield(L, -2, "send2");
    lua_pop(L, 2);
    return 1;
}

}  // namespace kelo
