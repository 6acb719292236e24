format: sv2019-sig 1
file: a.svm
file-size: 8864
file-sha256: f1cda47bb760ab7256cf8ec9842615b3782cc006a2eac7f5e90aaf93f3251d93
chain-count: 16
chain-head: 0ac2f0039ca9f3d787d8ad20db06f40773a24cf901fc66819bc1fc8f723a6682
run-end: 2026-06-01T20:03:00+00:00
signed-at: 2027-01-04T19:53:37+00:00
origin: offline analysis
key-id: 8cd1e02e4ec34801
public-key: MCowBQYDK2VwAyEAeStY5oOsvZzO20qfAlLLqP3n40+994lUR/ICbD/R5kQ=
signature: gVJaTLa6cMjukj0JbPwtCqUkLcPMWSLXWgw2d3DLtLUpzDvUcQzQ6kLOiFls3LpOp2uG2rt/uZzCk6P4lNBFCQ==
