#include "platform/host/my_kelo_player.h"

#include "platform/host/my_context.h"
#include "platform/host/my_player.h"

#include <cstdio>
#include <cstring>
#include <string>

MyKeloPlayer::~MyKeloPlayer() = default;

void MyKeloPlayer::Trace(const char* text) { OnTrace(text); }

void MyKeloPlayer::OnTrace(const char* text) {
    const char* t = text ? text : "";
    std::fwrite(t, 1, std::strlen(t), stdout);
    std::fputc('\n', stdout);
    // Line by line even into a pipe: a run that is killed, or whose window system dies, keeps what it traced.
    std::fflush(stdout);
}

void MyKeloPlayer::SendCommand(const std::vector<const char*>& args) {
    std::vector<std::string> command;
    command.reserve(args.size());
    for (const char* arg : args) command.emplace_back(arg ? arg : "");
    if (node_) node_->OnCommand(command);
}

void MyKeloPlayer::OnCanvasFitted(const kelo::Point& scale, const kelo::Rect& fitted, const kelo::Rect& canvas) {
    SetHostCanvasScale(scale);
    SetHostViewport(fitted, canvas);
}
