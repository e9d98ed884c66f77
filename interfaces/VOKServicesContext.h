#pragma once
// A context made and released by the services for one agent or command. Its
// holders keep it and pass it back unexamined, null included.
typedef void* ServicesContext;
