#pragma once
// Names the shell and its engine must spell alike: the shell launches the engine with these variables, reads its
// port from the handshake line, and calls its file routes with the file-access token.
#include <string_view>

namespace fenk::engine_contract {

// The engine's first line on standard output: the prefix, then {"port":N}.
inline constexpr std::string_view handshake_prefix = "WQ_ENGINE_HANDSHAKE ";

// Lower case, as the engine looks headers up; HTTP header names are case-insensitive.
inline constexpr std::string_view file_token_header = "x-wq-fs-token";

// The renderer's origin: the only one the engine answers besides those a test adds.
inline constexpr std::string_view app_origin = "fenk-app://localhost";

// The engine's environment.
inline constexpr char const* host_variable = "FENK_ENGINE_HOST";
inline constexpr char const* port_variable = "FENK_ENGINE_PORT";
inline constexpr char const* session_token_variable = "FENK_ENGINE_TOKEN";
inline constexpr char const* file_token_variable = "FENK_FS_TOKEN";
inline constexpr char const* data_dir_variable = "FENK_ENGINE_DATA_DIR";
inline constexpr char const* network_catalogs_variable = "FENK_ENABLE_NETWORK_CATALOGS";
inline constexpr char const* embedding_model_variable = "FENK_EMBEDDING_ONNX_PATH";
inline constexpr char const* layout_model_variable = "FENK_DOCLAYOUT_ONNX_PATH";

// Where the engine reaches the shell's compile and history commands for the assistant's tools: a Unix socket and
// the token each request carries. One request a connection: a JSON line {token, command, args}, answered by one
// line {ok: <the command's reply>} or {error: text}.
inline constexpr char const* host_tools_socket_variable = "FENK_HOST_TOOLS_SOCKET";
inline constexpr char const* host_tools_token_variable = "FENK_HOST_TOOLS_TOKEN";
inline constexpr std::string_view host_tool_commands[] = { "latex_compile", "project_save_version",
    "project_list_versions", "project_version_diff", "project_restore_version" };

}
