/* SPDX-License-Identifier: MIT */
/* quorvel-cli's start-up code beside its hot functions: the C runtime's
   .init (run before main), .fini and the calls into shared libraries (.plt)
   go before .text, where the functions a run needs first are laid out (see
   startup_order.txt), instead of after all of it, where every run touches one
   more 64 KB window of the program for them alone. */
SECTIONS {
  .init : { KEEP(*(SORT_NONE(.init))) }
  .fini : { KEEP(*(SORT_NONE(.fini))) }
  .plt : { *(.plt) }
} INSERT BEFORE .text;
