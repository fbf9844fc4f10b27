% Whole tarnel runs: outputs, record, progress lines, settings and counter kept across calls.

cfg = {'population', '10'; 'generations', '25'; 'length', '6'};
console = evalc('[best, record] = tarnel([], cfg);');
check(isequal(size(best), [6 1]), 'best size %s', mat2str(size(best)));
check(best == 0 | best == 1, 'bit genes decode to 0 or 1: %s', mat2str(best));
check(isequal(size(record), [25 3]), 'record size %s', mat2str(size(record)));
check(isequal(record(:, 1)', 1:25), 'generation column %s', mat2str(record(:, 1)'));
check(record(:, 2:3) == 0, 'every fitness is 0 with []');
expected = sprintf('    10,  0.000000,  0.000000 \n    20,  0.000000,  0.000000 \n');
check(strcmp(console, expected), 'progress lines [%s]', console);

% One output: the counter advances, the settings stay.
best = tarnel([], {'generations', '5'});
check(isequal(size(best), [6 1]), 'length kept from the first call');
[best, record] = tarnel([], {'generations', '4'});
check(isequal(record(:, 1)', 31:34), 'counter continues: %s', mat2str(record(:, 1)'));

% Configuration by file.
fid = fopen('run.cfg', 'w');
fprintf(fid, 'population 8\ngenerations 12\nlength 3\n');
fclose(fid);
[best, record] = tarnel([], 'run.cfg');
check(isequal(size(best), [3 1]) && isequal(size(record), [12 3]), 'file configuration not applied');
check(record(1, 1) == 35, 'file run starts at %d', record(1, 1));

% Record values: "direct" keeps the largest raw fitness in column 2, "reverse" the smallest;
% elitism keeps the best from getting worse, and the returned best scores the last row's value.
global probe_log
for normalisation = {'direct', 'reverse'}
  probe_log = struct('nargin', {}, 'x', {}, 'extra', {});
  [best, record] = tarnel('fit_probe', {'normalisation', normalisation{1}; 'population', '12'; ...
                                        'generations', '30'; 'length', '16'; 'seed', '9'}, 0);
  check(abs(fit_probe(best, 0) - record(end, 2)) < 1e-12, '%s: best scores %g, record says %g', ...
        normalisation{1}, fit_probe(best, 0), record(end, 2));
  if strcmp(normalisation{1}, 'direct')
    check(record(:, 2) >= record(:, 3), 'direct: best below worst');
    check(diff(record(:, 2)) >= 0, 'direct: best got worse');
  else
    check(record(:, 2) <= record(:, 3), 'reverse: best above worst');
    check(diff(record(:, 2)) <= 0, 'reverse: best got worse');
  end
end
% help shows the usage held in tarnel.m beside the module.
usage = evalc('help tarnel');
check(~isempty(strfind(usage, 'BEST = TARNEL(FITNESS, CONFIG)')) && ~isempty(strfind(usage, '[BEST, RECORD]')), ...
      'help tarnel shows [%s]', usage);
disp('test_runs passed');
