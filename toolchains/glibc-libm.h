/* Included ahead of every source of the zig build. zig's compiler_rt carries its own exp and
   log (weak, in the one object it links whenever any of its helpers is needed), and a
   definition in the library wins over the C library's: the unit's results would then follow
   zig's last bits instead of those of the machine's libm, as every other build of the unit
   does. Versioned references bind the calls to glibc's exp and log, present under these
   versions since glibc 2.2.5. */
__asm__(".symver exp,exp@GLIBC_2.2.5");
__asm__(".symver log,log@GLIBC_2.2.5");
