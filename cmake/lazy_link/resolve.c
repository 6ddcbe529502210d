// The loader behind the stubs of generate.py: on the first call of any
// function of a library, opens the library and points every slot of its
// functions at the real ones.
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#pragma GCC visibility push(hidden)

extern void *pebblecove_lazy_slots[];
extern const char *const pebblecove_lazy_names[];
extern const char *const pebblecove_lazy_sonames[];
extern const unsigned pebblecove_lazy_firsts[];
extern int pebblecove_lazy_loaded[];
extern void **const pebblecove_lazy_vtables[];
extern const char *const pebblecove_lazy_vtable_names[];
extern const unsigned pebblecove_lazy_vtable_words[];
extern const unsigned pebblecove_lazy_vtable_firsts[];

void *pebblecove_lazy_resolve(unsigned index);

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

static void fail(const char *soname) {
  fprintf(stderr, "pebblecove: cannot load %s: %s\n", soname, dlerror());
  abort();
}

static void load(unsigned lib) {
  const char *soname = pebblecove_lazy_sonames[lib];
  void *handle = dlopen(soname, RTLD_NOW | RTLD_GLOBAL);
  if (!handle) fail(soname);
  for (unsigned i = pebblecove_lazy_firsts[lib]; i < pebblecove_lazy_firsts[lib + 1]; ++i) {
    void *function = dlsym(handle, pebblecove_lazy_names[i]);
    if (!function) fail(soname);
    __atomic_store_n(&pebblecove_lazy_slots[i], function, __ATOMIC_RELEASE);
  }
  // Our copies of its vtables take the library's words (the type
  // information too): objects made before the load keep pointing at them.
  for (unsigned v = pebblecove_lazy_vtable_firsts[lib]; v < pebblecove_lazy_vtable_firsts[lib + 1]; ++v) {
    void **real = dlsym(handle, pebblecove_lazy_vtable_names[v]);
    if (!real) fail(soname);
    for (unsigned w = 0; w < pebblecove_lazy_vtable_words[v]; ++w)
      __atomic_store_n(&pebblecove_lazy_vtables[v][w], real[w], __ATOMIC_RELAXED);
  }
  pebblecove_lazy_loaded[lib] = 1;
}

void *pebblecove_lazy_resolve(unsigned index) {
  unsigned lib = 0;
  while (index >= pebblecove_lazy_firsts[lib + 1]) ++lib;
  pthread_mutex_lock(&lock);
  if (!pebblecove_lazy_loaded[lib]) load(lib);
  pthread_mutex_unlock(&lock);
  return pebblecove_lazy_slots[index];
}
